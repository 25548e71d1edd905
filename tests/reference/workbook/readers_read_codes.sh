#!/usr/bin/env bash
# openpyxl, xlrd and LibreOffice Calc read the new .xlsx and .xls of the
# program whose columns hold codes among texts (WorkbookTest,
# NumbersThatWouldChangeAreWrittenAsTexts): the Code and Lab columns'
# 1e3, 12, TRUE and 0012 are texts there, as R's read.csv reads them from a
# text file; the Flag column's TRUE and FALSE are booleans, the Time
# column's times of day numbers in a time format.
# Writes tests/data/workbook/codes_by_other_readers.txt.
# Needs python3-openpyxl, python3-xlrd and LibreOffice (Debian packages).
# Usage, from the repository root:
#   tests/reference/workbook/readers_read_codes.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
test=NumbersThatWouldChangeAreWrittenAsTexts
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null || true
result=tests/data/workbook/codes_by_other_readers.txt
{
  echo "== openpyxl (ids.xlsx): each column's values with their Python types"
  /usr/bin/python3 - "$out/$test/ids.xlsx" <<'PY'
import sys
import openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
for col in sheet.iter_cols(min_col=2, max_col=6):
    print(col[0].value, [(c.value, type(c.value).__name__) for c in col[1:] if c.value is not None])
PY
  echo "== xlrd (ids.xls): cell types 1 text, 2 number, 3 date, 4 boolean"
  /usr/bin/python3 - "$out/$test/ids.xls" <<'PY'
import sys
import xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for c in range(1, sheet.ncols):
    print(sheet.cell_value(0, c), [(sheet.cell_value(r, c), sheet.cell_type(r, c)) for r in range(1, sheet.nrows)
                                   if sheet.cell_type(r, c) != 0])
PY
  for kind in xlsx xls; do
    echo "== LibreOffice (ids.$kind as CSV, texts quoted)"
    soffice --headless -env:UserInstallation=file://"$out"/profile \
      --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true' --outdir "$out/csv$kind" \
      "$out/$test/ids.$kind" >/dev/null 2>&1
    cat "$out/csv$kind/ids.csv"
  done
} > "$result"
cat "$result"
