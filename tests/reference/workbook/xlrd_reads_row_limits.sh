#!/usr/bin/env bash
# Python's xlrd (as pandas' read_excel uses it) reads the new .xls files of
# WorkbookTest, AnXlsFileRefusesMoreRowsOrColumnsThanItHolds: the file of
# 16,384 rows (the most its kind, BIFF5, holds) whole; those of more rows
# are refused by the program, so only "kept" stands under their names.
# Files of more rows, as the program wrote them before, made xlrd fail
# with an AssertionError from row 16,385 on.
# Writes tests/data/workbook/row_limits_by_xlrd.txt.
# Needs python3-xlrd (Debian package).
# Usage, from the repository root:
#   tests/reference/workbook/xlrd_reads_row_limits.sh build/tests/app/WorkbookTest
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
test=AnXlsFileRefusesMoreRowsOrColumnsThanItHolds
QT_QPA_PLATFORM=offscreen QUILL_KEEP_WORKBOOKS="$out" "$1" --gtest_filter="Workbooks.$test" >/dev/null || true
result=tests/data/workbook/row_limits_by_xlrd.txt
/usr/bin/python3 - "$out/$test" > "$result" <<'PY'
import os
import sys
import xlrd
folder = sys.argv[1]
for name in sorted(n for n in os.listdir(folder) if n.startswith("limits_") and n.endswith(".xls")):
    path = os.path.join(folder, name)
    try:
        book = xlrd.open_workbook(path)
        sheet = book.sheet_by_index(0)
        print(name, "BIFF version", book.biff_version, "rows", sheet.nrows, "columns", sheet.ncols,
              "last", repr(sheet.cell_value(sheet.nrows - 1, sheet.ncols - 1)))
    except Exception as error:
        print(name, "not read:", type(error).__name__, open(path, "rb").read(8))
PY
cat "$result"
