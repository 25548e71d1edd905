#!/usr/bin/python3
"""Makes the workbooks of WorkbookTest's saves into another workbook:

- tests/data/workbook/fractions.xlsx (openpyxl): sheet "Data" with Site,
  At (times of day with a fraction of a second, 8:30:15.5 and 8:30:16.5, in
  the h:mm:ss format), When (date-times 10:20:30.25 and 10:20:30.75) and
  Conc (TimesOfDayKeepTheirFractionsOfASecond).
- tests/data/workbook/table_target.xlsx (openpyxl): sheet "Data" with a
  table T (Site, Conc, Flag) over A1:C4 whose last row is its totals row
  (=SUBTOTAL(109,T[Conc])), and a formula =A9*2 below it
  (ASaveIntoAnotherWorkbookLeavesNoTableOverOtherHeaders).

It prints what openpyxl reads back of both.

Run from the repository root: /usr/bin/python3 tests/reference/workbook/make_fraction_fixtures.py
"""
import datetime
import os

import openpyxl
from openpyxl.worksheet.table import Table, TableColumn

OUT = os.path.join("tests", "data", "workbook")

book = openpyxl.Workbook()
data = book.active
data.title = "Data"
data.append(["Site", "At", "When", "Conc"])
rows = [("S1", datetime.time(8, 30, 15, 500000), datetime.datetime(2019, 3, 1, 10, 20, 30, 250000), 1.5),
        ("S2", datetime.time(8, 30, 16, 500000), datetime.datetime(2019, 3, 5, 10, 20, 30, 750000), 2.5),
        ("S3", datetime.time(9, 0, 0), datetime.datetime(2019, 3, 25, 11, 0, 0), 3.5)]
for r, row in enumerate(rows, start=2):
    data.append(row)
    data.cell(row=r, column=2).number_format = "h:mm:ss"
    data.cell(row=r, column=3).number_format = "d/mm/yyyy h:mm:ss"
book.save(os.path.join(OUT, "fractions.xlsx"))

book = openpyxl.Workbook()
data = book.active
data.title = "Data"
data.append(["Site", "Conc", "Flag"])
data.append(["A", 2.5, 1])
data.append(["B", 5, 0])
data.append(["Total", "=SUBTOTAL(109,T[Conc])", None])
data["A9"] = 4
data["B9"] = "=A9*2"
table = Table(displayName="T", ref="A1:C4", totalsRowCount=1)
table._initialise_columns()
table.tableColumns[0].totalsRowLabel = "Total"
table.tableColumns[1].totalsRowFunction = "sum"
data.add_table(table)
book.save(os.path.join(OUT, "table_target.xlsx"))

for name in ("fractions.xlsx", "table_target.xlsx"):
    ws = openpyxl.load_workbook(os.path.join(OUT, name))["Data"]
    print(name, [[c.value for c in row] for row in ws.iter_rows()], list(ws.tables))
