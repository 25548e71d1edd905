#!/usr/bin/python3
"""Makes the workbooks that a save must keep as they are, except for the
cells changed (tests/data/workbook, WorkbookTest):

  kept.xlsx    three worksheets; "Data" holds formulas (=D2*2, =D2/1,
               =TRUE()), a #DIV/0! cell, texts that look like numbers ('10),
               an empty row inside the table and a merged range under it.
  offset.xlsx  "Data": a table whose header is at C3 (rows 1-2 and columns
               A-B empty); "Titled": a title in A1, the table from row 3.
  texts.xls    "Data": texts that read as numbers, dates and booleans
               ("10", "007", "1e3", "1/02/2021", "TRUE") beside numbers,
               saved by LibreOffice as an .xls (BIFF8) workbook.

openpyxl lays them out; LibreOffice Calc saves them again, so the stored
files carry its shared strings, styles and cached formula results.

Run from the repository root:  /usr/bin/python3 tests/reference/workbook/make_kept_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl

OUT = os.path.join("tests", "data", "workbook")


def kept(path):
    book = openpyxl.Workbook()
    book.active.title = "Notes"
    book.active["A1"] = "Sampled by the regional council"
    data = book.create_sheet("Data")
    data.append(["Site", "Date", "Code", "Value", "Double", "Ratio", "Flag"])
    data.append(["Waipa", datetime.datetime(2001, 3, 12), "10", 3, "=D2*2", "=D2/1", "=TRUE()"])
    data.append(["Canal", datetime.datetime(2002, 5, 14), "11", 0, "=D3*2", "=1/D3", "=TRUE()"])
    data.append([])
    data.append(["Nantes", datetime.datetime(2003, 1, 1), "12", 4.5, "=D5*2", "=D5/1", "=TRUE()"])
    data["A6"] = "Total of the values"
    data.merge_cells("A6:C6")
    data["D6"] = "=SUM(D2:D5)"
    for cell in ("B2", "B3", "B5"):
        data[cell].number_format = "dd/mm/yyyy"
    other = book.create_sheet("Other")
    other["A1"] = 42
    other["A2"] = "=A1+1"
    book.save(path)


def offset(path):
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data["C3"], data["D3"] = "Site", "Value"
    data["C4"], data["D4"] = "Waipa", 1.5
    data["C5"], data["D5"] = "Canal", 2.5
    titled = book.create_sheet("Titled")
    titled["A1"] = "River survey 2020"
    titled["A3"], titled["B3"] = "Site", "Value"
    titled["A4"], titled["B4"] = "Waipa", 7
    book.save(path)


def texts(path):
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data.append(["Site", "Code", "Value"])
    for site, code, value in (("Waipa", "10", 1.5), ("Canal", "007", 2), ("Nantes", "1e3", 3),
                              ("Zeal", "1/02/2021", 4), ("Ohau", "TRUE", 5)):
        data.append([site, code, value])
    for row in range(2, 7):
        data.cell(row, 2).data_type = "s"
    book.save(path)


def main():
    tmp = tempfile.mkdtemp()
    try:
        for name, make, ext, filter in (("kept", kept, "xlsx", "Calc MS Excel 2007 XML"),
                                        ("offset", offset, "xlsx", "Calc MS Excel 2007 XML"),
                                        ("texts", texts, "xls", "MS Excel 97")):
            make(os.path.join(tmp, name + ".xlsx"))
            outdir = os.path.join(tmp, "lo")
            subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                            "--convert-to", ext + ":" + filter, "--outdir", outdir,
                            os.path.join(tmp, name + ".xlsx")], check=True, stdout=subprocess.DEVNULL)
            shutil.copy(os.path.join(outdir, name + "." + ext), os.path.join(OUT, name + "." + ext))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
