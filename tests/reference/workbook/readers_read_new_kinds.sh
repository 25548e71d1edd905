#!/usr/bin/env bash
# R's readxl and LibreOffice Calc read a new .xlsx of the program whose
# columns hold NA, dates typed with the month's name and times of day
# (WorkbookTest, MissingValuesDatesAndTimesKeepTheirKindsInNewWorkbooks):
# readxl gives each column its kind (numeric, POSIXct, or character where
# texts stay texts), LibreOffice's CSV shows dates and times as such.
# Writes tests/data/workbook/new_kinds.xlsx (the file the test writes) and
# tests/data/workbook/new_kinds_by_readxl_and_libreoffice.txt.
# Needs r-cran-readxl and LibreOffice (Debian packages).
# Usage, from the repository root:
#   tests/reference/workbook/readers_read_new_kinds.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
test=MissingValuesDatesAndTimesKeepTheirKindsInNewWorkbooks
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null || true
cp "$out/$test/kinds.xlsx" tests/data/workbook/new_kinds.xlsx
result=tests/data/workbook/new_kinds_by_readxl_and_libreoffice.txt
{
  echo "== readxl"
  Rscript -e 'suppressMessages(library(readxl)); d <- read_excel(commandArgs(TRUE)[1]); print(sapply(d, function(x) class(x)[1])); print(as.data.frame(d))' tests/data/workbook/new_kinds.xlsx
  echo "== LibreOffice (CSV of what it shows)"
  soffice --headless -env:UserInstallation=file://"$out"/profile \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1' --outdir "$out/csv" tests/data/workbook/new_kinds.xlsx >/dev/null 2>&1
  cat "$out/csv/new_kinds.csv"
} > "$result"
cat "$result"
