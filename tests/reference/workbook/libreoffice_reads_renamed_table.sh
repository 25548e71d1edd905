#!/usr/bin/env bash
# LibreOffice Calc and openpyxl read the workbooks that WorkbookTest
# (RenamingATableColumnRenamesItInTheFormulasThatNameIt) saves after Conc of
# table T is renamed ConcX: LibreOffice recalculates every formula of Sums
# (7.5 for =SUM(T[ConcX]), not #NAME?), and openpyxl shows the formulas and
# the table's columns: tests/data/workbook/table_rename_saved_read_by_others.txt.
# Needs LibreOffice and python3-openpyxl. Usage:
#   tests/reference/workbook/libreoffice_reads_renamed_table.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
test=RenamingATableColumnRenamesItInTheFormulasThatNameIt
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null 2>&1
{
  for name in table_rename table_rename_lo; do
    file="$out/$test/$name.xlsx"
    # A sheet index of -1 writes every sheet to a file of its own.
    soffice --headless -env:UserInstallation=file://"$out"/profile \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
      --outdir "$out/csv-$name" "$file" >/dev/null 2>&1
    for c in "$out/csv-$name"/*.csv; do echo "== LibreOffice $name $(basename "$c")"; cat "$c"; done
    echo "== openpyxl $name"
    /usr/bin/python3 - "$file" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("T columns:", [c.name for c in wb["Data"].tables["T"].tableColumns])
print("Sums:", [c.value for c in wb["Sums"]["A"]])
print("ConcAll:", wb.defined_names["ConcAll"].attr_text)
PY
  done
} > tests/data/workbook/table_rename_saved_read_by_others.txt
cat tests/data/workbook/table_rename_saved_read_by_others.txt
