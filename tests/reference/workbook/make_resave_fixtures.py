#!/usr/bin/python3
"""Makes the workbooks of the saves that must leave untouched cells as read
(WorkbookTest, ASecondSave... and the tests beside it):

- tests/data/workbook/resave.xlsx: LibreOffice Calc's workbook (made with
  openpyxl, then converted by LibreOffice, which computes and stores every
  formula's result): sheet "Data" with Site, Conc (1.5, 2.5, 3.5), Triple
  (=B2*3 ...), When (dates 1, 5 and 25 March 2019 in a date format) and
  Twice, an array formula {=B2:B4*2} over E2:E4; sheet "Sum" with
  =SUM(Data!C2:C4).
- tests/data/workbook/inline_kept.xlsx: openpyxl's workbook of inline
  texts: blanks alone (" ", "  "), a text with a carriage return and a
  line feed ("line1\\r\\nline2"), and times of day with a fraction of a
  second (8:30:15.5) in the h:mm:ss format.

It prints what openpyxl reads back of both.

Run from the repository root: /usr/bin/python3 tests/reference/workbook/make_resave_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl

OUT = os.path.join("tests", "data", "workbook")

book = openpyxl.Workbook()
data = book.active
data.title = "Data"
data.append(["Site", "Conc", "Triple", "When", "Twice"])
for r, (site, conc, day) in enumerate([("S1", 1.5, 1), ("S2", 2.5, 5), ("S3", 3.5, 25)], start=2):
    data.append([site, conc, "=B%d*3" % r, datetime.datetime(2019, 3, day)])
    data.cell(row=r, column=4).number_format = "d/mm/yyyy"
data["E2"] = "=B2:B4*2"
data.formula_attributes["E2"] = {"t": "array", "ref": "E2:E4"}
total = book.create_sheet("Sum")
total["A1"] = "Total"
total["A2"] = "=SUM(Data!C2:C4)"

with tempfile.TemporaryDirectory() as work:
    made = os.path.join(work, "resave.xlsx")
    book.save(made)
    out = os.path.join(work, "out")
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile",
                    "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", out, made],
                   check=True, stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(out, "resave.xlsx"), os.path.join(OUT, "resave.xlsx"))

book = openpyxl.Workbook()
sheet = book.active
sheet.title = "Data"
sheet.append(["Site", "At", "Note"])
rows = [("S1", datetime.time(8, 30, 15, 500000), " "),
        ("S2", datetime.time(17, 5, 0, 250000), "  "),
        ("S3", datetime.time(9, 0, 0), "line1\r\nline2")]
for r, row in enumerate(rows, start=2):
    sheet.append(row)
    sheet.cell(row=r, column=2).number_format = "h:mm:ss"
book.save(os.path.join(OUT, "inline_kept.xlsx"))

for name in ("resave.xlsx", "inline_kept.xlsx"):
    for values in (False, True):
        loaded = openpyxl.load_workbook(os.path.join(OUT, name), data_only=values)
        for ws in loaded.worksheets:
            print(name, ws.title, "values" if values else "formulas",
                  [[c.value for c in row] for row in ws.iter_rows()])
