#!/usr/bin/python3
"""LibreOffice Calc reads a new .xls file of the program and sums its Value
column: tests/data/workbook/new_xls_by_libreoffice.csv (WorkbookTest,
ANewXlsFileTypesItsCells).

The file is tests/data/workbook/program_new.xls, which the test writes
again (QUILL_KEEP_WORKBOOKS=/tmp/keep build/tests/app/WorkbookTest
--gtest_filter=*ANewXlsFileTypesItsCells* keeps it). Run (python3-uno,
LibreOffice):
  /usr/bin/python3 tests/reference/workbook/libreoffice_sums_xls.py tests/data/workbook/program_new.xls
A row "Sum" under the data holds =SUM(B2:B4) as LibreOffice computes it;
the CSV quotes texts and writes dates as ISO dates, so a number read as a
text would show quoted and add nothing to the sum.
"""
import os
import sys

import uno

from libreoffice_session import office_desktop, prop

source = os.path.abspath(sys.argv[1])
out = os.path.join("tests", "data", "workbook", "new_xls_by_libreoffice.csv")
with office_desktop("sum", 2087) as desktop:
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0, (prop("Hidden", True),))
    sheet = doc.Sheets.getByIndex(0)
    sheet.getCellRangeByName("A5").setString("Sum")
    sheet.getCellRangeByName("B5").setFormula("=SUM(B2:B4)")
    # Dates as ISO dates, so the file does not depend on the locale.
    formats = doc.NumberFormats
    iso = formats.queryKey("YYYY-MM-DD", doc.CharLocale, False)
    iso_time = formats.queryKey("YYYY-MM-DD HH:MM:SS", doc.CharLocale, False)
    if iso_time < 0:
        iso_time = formats.addNew("YYYY-MM-DD HH:MM:SS", doc.CharLocale)
    for name in ("C2", "C3"):
        cell = sheet.getCellRangeByName(name)
        cell.NumberFormat = iso if cell.getValue() == int(cell.getValue()) else iso_time
    # Comma, quote, UTF-8, from line 1, quote all texts, as shown.
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)),
                   (prop("FilterName", "Text - txt - csv (StarCalc)"),
                    prop("FilterOptions", "44,34,76,1,,0,true,true,true")))
    doc.close(True)
print(open(out).read())
