#!/usr/bin/python3
"""Makes tests/data/workbook/table_rename.xlsx and table_rename_lo.xlsx.

A table T (columns Site, Conc, Flag) on worksheet Data, and on worksheet
Sums formulas that name its columns by structured references: a column,
this row of a column, a span of columns, and a defined name ConcAll that
refers to T[Conc]. Renaming Conc in the program's grid and saving must
rename it in every one of them (a text that looks like one, "[Conc]",
stays); LibreOffice then computes 7.5 for =SUM(T[Conc]) rather than
#NAME?.

table_rename.xlsx is written by openpyxl; table_rename_lo.xlsx is the same
workbook as LibreOffice Calc saves it (soffice --convert-to xlsx).

Run from the repository root:  /usr/bin/python3 tests/reference/workbook/make_table_rename.py
"""
import os
import shutil
import subprocess
import tempfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.table import Table

OUT = os.path.join("tests", "data", "workbook")

wb = openpyxl.Workbook()
data = wb.active
data.title = "Data"
data.append(["Site", "Conc", "Flag"])
data.append(["A", 2.5, 1])
data.append(["B", 5, 0])
data.add_table(Table(displayName="T", ref="A1:C3"))
sums = wb.create_sheet("Sums")
sums["A1"] = "=SUM(T[Conc])"
sums["A2"] = "=SUM(T[[Conc]:[Flag]])"
sums["A3"] = "=SUM(ConcAll)"
sums["A4"] = '=COUNTIF(T[Site],"[Conc]")'
sums["A5"] = "=T[[#Headers],[Conc]]"
sums["A6"] = "=SUM(t[conc])"
wb.defined_names.append(DefinedName("ConcAll", attr_text="T[Conc]"))
target = os.path.join(OUT, "table_rename.xlsx")
wb.save(target)

with tempfile.TemporaryDirectory() as work:
    subprocess.run(["soffice", "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", work,
                    target], check=True, capture_output=True)
    shutil.copy(os.path.join(work, "table_rename.xlsx"), os.path.join(OUT, "table_rename_lo.xlsx"))
