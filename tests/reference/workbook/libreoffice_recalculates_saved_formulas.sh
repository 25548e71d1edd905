#!/usr/bin/env bash
# LibreOffice Calc, with its default settings, and R's readxl read
# featlo.xlsx as WorkbookTest (FormulasReachedByASaveLoseTheirOldResults)
# saves it over, Conc of record 2 changed from 1.37 to 9.99:
# tests/data/workbook/featlo_saved_read_by_others.txt. Needs LibreOffice and
# r-cran-readxl. Usage:
#   tests/reference/workbook/libreoffice_recalculates_saved_formulas.sh build-dev/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter='Workbooks.FormulasReachedByASaveLoseTheirOldResults' >/dev/null
file="$out/FormulasReachedByASaveLoseTheirOldResults/featlo.xlsx"
# A sheet index of -1 writes every sheet to a file of its own.
soffice --headless -env:UserInstallation=file://"$out"/profile \
  --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
  --outdir "$out/csv" "$file" >/dev/null 2>&1
{
  for c in "$out"/csv/*.csv; do echo "== LibreOffice $(basename "$c")"; cat "$c"; done
  echo "== readxl Summary"
  Rscript -e 'suppressMessages(library(readxl)); print(as.data.frame(read_excel(commandArgs(TRUE)[1], sheet = "Summary", col_names = FALSE, .name_repair = "minimal")))' "$file"
} > tests/data/workbook/featlo_saved_read_by_others.txt
cat tests/data/workbook/featlo_saved_read_by_others.txt
