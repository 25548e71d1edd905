#!/usr/bin/env bash
# Python's xlrd and R's readxl read a new .xls file of the program:
# tests/data/workbook/new_xls_by_xlrd_and_readxl.txt (WorkbookTest,
# ANewXlsFileTypesItsCells). The file is tests/data/workbook/program_new.xls,
# which the test writes again (QUILL_KEEP_WORKBOOKS=/tmp/keep
# build/tests/app/WorkbookTest --gtest_filter=*ANewXlsFileTypesItsCells*
# keeps it), xlrd also with formatting_info, which reads the workbook
# part's records strictly. Needs python3-xlrd and r-cran-readxl (Debian packages).
# Usage: tests/reference/workbook/other_readers_read_xls.sh [file.xls]
set -euo pipefail
file=${1:-tests/data/workbook/program_new.xls}
out=tests/data/workbook/new_xls_by_xlrd_and_readxl.txt
{
  echo "== xlrd (cell types: 1 text, 2 number, 3 date, 4 boolean, 0 empty)"
  /usr/bin/python3 - "$file" <<'PY'
import sys
import xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
print("sheet", sheet.name, "rows", sheet.nrows, "columns", sheet.ncols)
for r in range(sheet.nrows):
    print([(c.ctype, c.value) for c in sheet.row(r)])
PY
  # With formatting_info xlrd reads every record of the workbook part at
  # its full length (fonts, cell formats, the style), and refuses a file
  # whose record is short; it then tells each cell's number format.
  echo "== xlrd with formatting_info (number format of each cell)"
  /usr/bin/python3 - "$file" <<'PY'
import sys
import xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    print([book.format_map[book.xf_list[c.xf_index].format_key].format_str for c in sheet.row(r)])
PY
  echo "== readxl"
  Rscript -e 'suppressMessages(library(readxl)); d <- read_excel(commandArgs(TRUE)[1]); print(sapply(d, function(x) class(x)[1])); print(as.data.frame(d), digits = 15)' "$file"
} > "$out"
cat "$out"
