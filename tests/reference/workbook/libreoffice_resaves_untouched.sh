#!/usr/bin/env bash
# Another program's save between two of the program's: WorkbookTest
# (AfterAnotherProgramSavedTheWorkbookANewSaveKeepsItsFormulas) saves an
# edit of B3 into untouched_formulas.xlsx as first.xlsx; LibreOffice Calc
# opens and saves it, computing the results that save left out:
# tests/data/workbook/untouched_formulas_lo.xlsx, which the test then puts
# in its place before its next saves. Then, with the test passing, every
# sheet of what its saves leave (and of reach.xlsx, of
# AnEditOfATableDropsOnlyTheResultsItReaches) as LibreOffice computes
# it and every formula as openpyxl reads it:
# tests/data/workbook/untouched_read_by_others.txt. Needs LibreOffice and
# python3-openpyxl. Usage:
#   tests/reference/workbook/libreoffice_resaves_untouched.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
test=AfterAnotherProgramSavedTheWorkbookANewSaveKeepsItsFormulas
run() {
  mkdir -p "$out/$1"
  QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out/$1" "$2" \
    --gtest_filter="Workbooks.$test:Workbooks.AnEditOfATableDropsOnlyTheResultsItReaches" >/dev/null || true
}
run first "$1"
soffice --headless -env:UserInstallation=file://"$out"/profile --convert-to 'xlsx:Calc MS Excel 2007 XML' \
  --outdir "$out/lo" "$out/first/$test/first.xlsx" >/dev/null 2>&1
cp "$out/lo/first.xlsx" tests/data/workbook/untouched_formulas_lo.xlsx
run last "$1"
{
  for file in "$out/last/$test/untouched.xlsx" "$out"/last/AnEditOfATable*/reach.xlsx; do
    rm -rf "$out/csv"
    # A sheet index of -1 writes every sheet to a file of its own; the
    # formulas are computed anew (a hard recalculation on load).
    soffice --headless -env:UserInstallation=file://"$out"/profile \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
      --outdir "$out/csv" "$file" >/dev/null 2>&1
    for c in "$out"/csv/*.csv; do echo "== LibreOffice $(basename "$c")"; cat "$c"; done
    echo "== openpyxl formulas of $(basename "$file")"
    /usr/bin/python3 -c '
import sys, openpyxl
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            v = getattr(v, "text", v)
            if isinstance(v, str) and v.startswith("="):
                print(ws.title, c.coordinate, v)
for ws in openpyxl.load_workbook(sys.argv[1], data_only=True).worksheets:
    print(ws.title, "results", [[c.value for c in row] for row in ws.iter_rows()])
' "$file"
  done
} > tests/data/workbook/untouched_read_by_others.txt
cat tests/data/workbook/untouched_read_by_others.txt
