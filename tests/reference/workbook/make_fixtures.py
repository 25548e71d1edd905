#!/usr/bin/python3
"""Makes the workbook fixtures of tests/data/workbook.

The contents are laid out with openpyxl, then LibreOffice Calc saves each
workbook again (soffice --headless --convert-to xlsx / xls), so the stored
files are the ones an independent spreadsheet writes: its own shared
strings, styles, date formats and cached error values.

Run from the repository root:  python3 tests/reference/workbook/make_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl

OUT = os.path.join("tests", "data", "workbook")


def fill_data(ws):
    ws.append(["Site", "Date", "Value", "Note", "Flag"])
    ws.append(["Waipa", datetime.datetime(2001, 3, 12), 3, "<0.5", True])
    ws.append(["Nantes", datetime.datetime(2002, 5, 14, 14, 30, 5), 0.1, None, False])
    ws.append(["Canal", datetime.datetime(2003, 1, 1), 1e-5, "=1/0", None])
    ws.append(["Kaituna", None, 1e20, "text", None])
    ws["B2"].number_format = "yyyy-mm-dd"
    ws["B3"].number_format = "dd/mm/yyyy hh:mm:ss"
    ws["B4"].number_format = "d-mmm-yy"


def fill_wide(ws):
    # A used range ending at AD101: a header row and 100 rows of 30 columns.
    ws.append(["C%d" % c for c in range(1, 31)])
    for r in range(1, 101):
        ws.append([r * 100 + c for c in range(1, 31)])


def fill_formulas(ws):
    # Formula results of every kind: a boolean, texts (one longer than a
    # BIFF record, so it continues), an error, a number, an empty text.
    for formula in ["=1=1", "=1=2", '="Zn"&" total"', '=REPT("ab",5000)', "=1/0", "=2+3", '=""']:
        ws.append([formula])


def main():
    tmp = tempfile.mkdtemp()
    try:
        formulas = openpyxl.Workbook()
        formulas.active.title = "Formulas"
        fill_formulas(formulas.active)
        formulas.save(os.path.join(tmp, "formulas.xlsx"))
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls:MS Excel 97", "--outdir", os.path.join(tmp, "xls"),
                        os.path.join(tmp, "formulas.xlsx")], check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "xls", "formulas.xls"), os.path.join(OUT, "formulas.xls"))

        one = openpyxl.Workbook()
        one.active.title = "Data"
        fill_data(one.active)
        one.save(os.path.join(tmp, "one.xlsx"))

        three = openpyxl.Workbook()
        three.active.title = "First"
        three.active.append(["only", "first"])
        fill_wide(three.create_sheet("Second"))
        third = three.create_sheet("Third")
        third["A1"] = 42
        three.save(os.path.join(tmp, "three.xlsx"))

        for name in ("one", "three"):
            for fmt, filt in (("xlsx", "Calc MS Excel 2007 XML"), ("xls", "MS Excel 97")):
                outdir = os.path.join(tmp, fmt)
                subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                                "--convert-to", fmt + ":" + filt, "--outdir", outdir,
                                os.path.join(tmp, name + ".xlsx")], check=True, stdout=subprocess.DEVNULL)
                shutil.copy(os.path.join(outdir, name + "." + fmt), os.path.join(OUT, name + "." + fmt))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
