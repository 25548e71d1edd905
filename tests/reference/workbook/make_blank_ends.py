#!/usr/bin/python3
"""Makes tests/data/workbook/blank_ends.xlsx (openpyxl: inline texts),
blank_ends.xls (LibreOffice Calc's conversion of it, BIFF8) and
blank_ends_lo.xlsx (LibreOffice's conversion of that: shared texts): a
column of texts with blanks at their ends, as R's write.csv quotes them
("  x  ") and as a workbook holds them (xml:space="preserve" in an .xlsx),
beside one of numbers.

It then prints what openpyxl and xlrd read of the files: the texts with
their blanks (WorkbookTest, TextsKeepTheBlanksAtTheirEnds).

Run from the repository root: /usr/bin/python3 tests/reference/workbook/make_blank_ends.py
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
import xlrd

OUT = os.path.join("tests", "data", "workbook")
ROWS = [("Site", "Conc"), ("  x  ", 1.5), (" lead", 2.5), ("trail  ", 3.5), ("plain", 4.5), ("   ", 5.5)]

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Sheet1"
for row in ROWS:
    sheet.append(row)
xlsx = os.path.join(OUT, "blank_ends.xlsx")
book.save(xlsx)

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
                    "--convert-to", "xls:MS Excel 97", "--outdir", work, xlsx],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(work, "blank_ends.xls"), os.path.join(OUT, "blank_ends.xls"))
    os.rename(os.path.join(work, "blank_ends.xls"), os.path.join(work, "blank_ends_lo.xls"))
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
                    "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", work,
                    os.path.join(work, "blank_ends_lo.xls")], check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(work, "blank_ends_lo.xlsx"), os.path.join(OUT, "blank_ends_lo.xlsx"))

for name in ("blank_ends.xlsx", "blank_ends_lo.xlsx"):
    sheet = openpyxl.load_workbook(os.path.join(OUT, name)).active
    print(name, "openpyxl", [repr(row[0].value) for row in sheet.iter_rows(min_row=2)])
sheet = xlrd.open_workbook(os.path.join(OUT, "blank_ends.xls")).sheet_by_index(0)
print("blank_ends.xls xlrd", [repr(sheet.cell_value(r, 0)) for r in range(1, sheet.nrows)])
