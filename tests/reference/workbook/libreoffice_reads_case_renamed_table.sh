#!/usr/bin/env bash
# LibreOffice Calc and openpyxl read the workbook that WorkbookTest
# (ATableColumnTakesNoOtherColumnsNameInOtherLetterCase) saves after the
# header of Conc in table T (Site, Conc, Flag) became "fLAG": the table's
# columns are Site, fLAG2, Flag and LibreOffice computes =SUM(T[fLAG2]) as
# 7.5 and =SUM(T[[fLAG2]:[Flag]]) as 8.5:
# tests/data/workbook/case_renamed_table_read_by_others.txt. Needs
# LibreOffice and python3-openpyxl. Usage:
#   tests/reference/workbook/libreoffice_reads_case_renamed_table.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
test=ATableColumnTakesNoOtherColumnsNameInOtherLetterCase
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null 2>&1
file="$out/$test/case.xlsx"
{
  # A sheet index of -1 writes every sheet to a file of its own.
  soffice --headless -env:UserInstallation=file://"$out"/profile \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir "$out/csv" "$file" >/dev/null 2>&1
  for c in "$out"/csv/*.csv; do echo "== LibreOffice $(basename "$c")"; cat "$c"; done
  echo "== openpyxl"
  /usr/bin/python3 - "$file" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("T columns:", [c.name for c in wb["Data"].tables["T"].tableColumns])
print("Sums:", [c.value for c in wb["Sums"]["A"]])
PY
} > tests/data/workbook/case_renamed_table_read_by_others.txt
cat tests/data/workbook/case_renamed_table_read_by_others.txt
