#!/usr/bin/env bash
# LibreOffice Calc (which computes the formulas a save left without a
# result) and openpyxl read resave.xlsx as WorkbookTest
# (LaterSavesKeepTheFormulasTheUserNeverTouched) leaves it after three
# saves into it: Conc 2, 3 and 3.5, every formula still a formula; and
# openpyxl reads the texts and times that the saves of
# UntouchedInlineTextsKeepTheirBlanksAndCarriageReturns and
# TimesOfDayKeepTheirFractionsOfASecond left untouched:
# tests/data/workbook/resave_read_by_others.txt. Needs LibreOffice and
# python3-openpyxl. Usage:
#   tests/reference/workbook/libreoffice_reads_resaved.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" \
  --gtest_filter='Workbooks.LaterSavesKeepTheFormulasTheUserNeverTouched:Workbooks.UntouchedInlineTexts*:Workbooks.TimesOfDayKeep*' >/dev/null
file="$out/LaterSavesKeepTheFormulasTheUserNeverTouched/resave.xlsx"
# A sheet index of -1 writes every sheet to a file of its own.
soffice --headless -env:UserInstallation=file://"$out"/profile \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
  --outdir "$out/csv" "$file" >/dev/null 2>&1
{
  for c in "$out"/csv/*.csv; do echo "== LibreOffice $(basename "$c")"; cat "$c"; done
  echo "== openpyxl formulas"
  /usr/bin/python3 -c '
import sys, openpyxl
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if not isinstance(v, str) or not v.startswith("="):
                v = getattr(v, "text", v)
            if isinstance(v, str) and v.startswith("="):
                print(ws.title, c.coordinate, v)
' "$file"
  echo "== openpyxl texts and times"
  /usr/bin/python3 -c '
import sys, openpyxl
for name in sys.argv[1:]:
    ws = openpyxl.load_workbook(name).worksheets[0]
    print(name.split("/")[-1], [[repr(c.value) for c in row] for row in ws.iter_rows(min_row=2)])
' "$out"/UntouchedInlineTexts*/inline.xlsx "$out"/UntouchedInlineTexts*/own.xlsx "$out"/TimesOfDay*/copy.xlsx \
    "$out"/TimesOfDay*/times.xlsx
} > tests/data/workbook/resave_read_by_others.txt
cat tests/data/workbook/resave_read_by_others.txt
