#!/usr/bin/env bash
# Other programs read what WorkbookTest's saves write:
# - TimesKeepTheirFractionsOfASecondInEverySave (rows moved, then saved into
#   another workbook, a new .xlsx, a new .xls and a .csv): openpyxl, xlrd
#   and R's readxl and read.csv read every time with its fraction of a
#   second (8:30:15.5, 10:20:30.25);
# - ASaveIntoAnotherWorkbookCountsWhatItErasesAndLeavesNoStaleTable:
#   openpyxl reads the workbook without the table, and LibreOffice Calc
#   opens it (converted to .csv without a repair).
# Output: tests/data/workbook/fractions_read_by_others.txt. Needs
# LibreOffice, python3-openpyxl, python3-xlrd, r-base-core and
# r-cran-readxl (Debian packages). Usage:
#   tests/reference/workbook/readers_read_fractions.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" \
  --gtest_filter='Workbooks.TimesKeepTheirFractions*:Workbooks.ASaveIntoAnotherWorkbookCounts*' >/dev/null 2>&1
times="$out/TimesKeepTheirFractionsOfASecondInEverySave"
table="$out/ASaveIntoAnotherWorkbookCountsWhatItErasesAndLeavesNoStaleTable"
{
  echo "== openpyxl"
  /usr/bin/python3 - "$times/other.xlsx" "$times/new.xlsx" "$table/target.xlsx" <<'PY'
import sys, openpyxl
for name in sys.argv[1:]:
    ws = openpyxl.load_workbook(name).worksheets[0]
    print(name.split("/")[-1], "tables", list(ws.tables), [[repr(c.value) for c in row] for row in ws.iter_rows()])
PY
  echo "== xlrd (seconds of the day)"
  /usr/bin/python3 - "$times/new.xls" <<'PY'
import sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(1, sheet.nrows):
    print(sheet.cell_value(r, 0), round(sheet.cell_value(r, 1) * 86400, 6), round(sheet.cell_value(r, 2) % 1 * 86400, 6))
PY
  echo "== readxl"
  Rscript -e 'suppressMessages(library(readxl)); options(digits.secs = 3)
    for (f in commandArgs(TRUE)) { d <- as.data.frame(read_excel(f)); cat(basename(f), "\n"); print(format(d$At, "%H:%M:%OS3")); print(format(d$When, "%Y-%m-%d %H:%M:%OS3")) }' \
    "$times/new.xlsx" "$times/other.xlsx" "$times/new.xls"
  echo "== read.csv"
  Rscript -e 'd <- read.csv(commandArgs(TRUE)[1]); print(d); options(digits.secs = 3)
    print(format(as.POSIXct(d$At, format = "%H:%M:%OS", tz = "UTC"), "%H:%M:%OS3"))' "$times/times.csv"
  echo "== LibreOffice target.xlsx"
  soffice --headless -env:UserInstallation=file://"$out"/profile --convert-to csv --outdir "$out/csv" \
    "$table/target.xlsx" >/dev/null 2>&1
  cat "$out/csv/target.csv"
} > tests/data/workbook/fractions_read_by_others.txt
cat tests/data/workbook/fractions_read_by_others.txt
