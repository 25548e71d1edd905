#!/usr/bin/env bash
# Makes the fixtures that show LibreOffice Calc reading the dates we write
# as dates:
# - WorkbookTest saves edited dates into an .xlsx
#   (DatesGoBackAsDatesAndUntouchedCellsKeepTheirValues); LibreOffice opens
#   that file and saves it again as .xlsx (dates_by_libreoffice.xlsx, which
#   holds date cells only if it read dates) and as CSV of the values it
#   shows (dates_by_libreoffice.csv, in its en-US date format).
# - WorkbookTest saves dates typed with and without leading zeros
#   (DatesWithAndWithoutLeadingZerosAreWrittenAsDates, day first);
#   LibreOffice's CSV of that file is typed_dates_by_libreoffice.csv.
# Usage, from the repository root:
#   tests/reference/workbook/libreoffice_reads_dates.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
lo() { soffice --headless -env:UserInstallation=file://"$out"/profile "$@" >/dev/null 2>&1; }
csv='csv:Text - txt - csv (StarCalc):44,34,76,1'

test=DatesGoBackAsDatesAndUntouchedCellsKeepTheirValues
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null
cp "$out/$test/one.xlsx" "$out/dates_by_libreoffice_source.xlsx"
lo --convert-to 'xlsx:Calc MS Excel 2007 XML' --outdir "$out/xlsx" "$out/dates_by_libreoffice_source.xlsx"
lo --convert-to "$csv" --outdir "$out/csv" "$out/dates_by_libreoffice_source.xlsx"
cp "$out/xlsx/dates_by_libreoffice_source.xlsx" tests/data/workbook/dates_by_libreoffice.xlsx
cp "$out/csv/dates_by_libreoffice_source.csv" tests/data/workbook/dates_by_libreoffice.csv
cat tests/data/workbook/dates_by_libreoffice.csv

test=DatesWithAndWithoutLeadingZerosAreWrittenAsDates
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null || true
cp "$out/$test/typed_dmy.xlsx" "$out/typed_dates_by_libreoffice.xlsx"
lo --convert-to "$csv" --outdir "$out/csv" "$out/typed_dates_by_libreoffice.xlsx"
cp "$out/csv/typed_dates_by_libreoffice.csv" tests/data/workbook/typed_dates_by_libreoffice.csv
cat tests/data/workbook/typed_dates_by_libreoffice.csv
