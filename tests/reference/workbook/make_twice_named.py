#!/usr/bin/python3
"""Makes tests/data/workbook/twice_named.xlsx: a package whose zip holds the
worksheet part xl/worksheets/sheet1.xml twice. The first copy has 999.5 in
B2, the last 2.5. A zip may hold a name twice; openpyxl (Python's zipfile)
and LibreOffice Calc read the last copy, which the script prints from both.

Run from the repository root:  /usr/bin/python3 tests/reference/workbook/make_twice_named.py
"""
import os
import subprocess
import tempfile
import warnings
import zipfile

import openpyxl

OUT = os.path.join("tests", "data", "workbook", "twice_named.xlsx")
SHEET = "xl/worksheets/sheet1.xml"

with tempfile.TemporaryDirectory() as work:
    base = os.path.join(work, "base.xlsx")
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    ws.append(["Site", "Conc"])
    for i in range(1, 4):
        ws.append(["S%d" % i, 1.5 + i])
    wb.save(base)
    src = zipfile.ZipFile(base)
    last = src.read(SHEET)
    first = last.replace(b"<v>2.5</v>", b"<v>999.5</v>")
    assert first != last
    warnings.simplefilter("ignore")  # zipfile warns of the name written twice
    with zipfile.ZipFile(OUT, "w", zipfile.ZIP_DEFLATED) as out:
        for info in src.infolist():
            if info.filename == SHEET:
                out.writestr(SHEET, first)
                out.writestr(SHEET, last)
            else:
                out.writestr(info, src.read(info.filename))
    print("openpyxl B2:", openpyxl.load_workbook(OUT).active["B2"].value)
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + work + "/profile", "--convert-to",
                    "csv", "--outdir", work, OUT], check=True, capture_output=True)
    print("LibreOffice:", open(os.path.join(work, "twice_named.csv")).read().splitlines())
