#!/usr/bin/env bash
# Opens the workbooks that WorkbookTest writes in LibreOffice Calc and prints
# every sheet as CSV: the saved .xlsx with its edited and untouched sheets,
# the new .xlsx and the minimal BIFF worksheet.
# Usage: tests/reference/workbook/check_with_libreoffice.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter='Workbooks.*' >/dev/null
for f in "$out"/EditedDataGoBackIntoTheirWorksheet/three.xlsx "$out"/ANewXlsxNameGetsAnXlsxWorkbook/new.xlsx \
         "$out"/TheBiffWorksheetHoldsExactlyItsRecords/new.xls; do
  echo "== $f"
  # A sheet index of -1 writes every sheet to a file of its own.
  soffice --headless -env:UserInstallation=file://"$out"/profile \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
    --outdir "$out/csv" "$f" >/dev/null 2>&1
  for c in "$out"/csv/*.csv; do echo "-- $(basename "$c")"; head -3 "$c"; done
  rm -rf "$out/csv"
done
