#!/usr/bin/python3
"""The openpyxl peer of WorkbookWriteBench: writes the bench's rows (a site
name, a date and eight numbers; the header row first) with openpyxl's
write-only workbook, which streams rows to the file as the program's writer
does.

    python3 bench/openpyxl_write.py out.xlsx rows
"""
import datetime
import sys

import openpyxl

rows = int(sys.argv[2])
book = openpyxl.Workbook(write_only=True)
sheet = book.create_sheet("Sheet1")
sheet.append(["Site", "Date", "Flow", "Temp", "pH", "DO", "TN", "TP", "Turb", "Cond"])
day0 = datetime.date(1899, 12, 30)
for r in range(1, rows + 1):
    v = (r * 2654435761) & 0xFFFFFFFF
    values = ["Site %d" % (r % 300), day0 + datetime.timedelta(days=32874 + r % 11000)]
    for c in range(8):
        x = (v >> (c % 8 * 3)) % 100000 + c * 7919 % 1000
        values.append(x / 1000)
    sheet.append(values)
book.save(sys.argv[1])
