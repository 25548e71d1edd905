#!/usr/bin/python3
"""Makes tests/data/workbook/times.xlsx and times.xls: cells that hold a
time of day alone, beside dates and a date with its time.

The cells are laid out with openpyxl (a time of day is written as the
fraction of a day in a time format), then LibreOffice Calc saves the
workbook again as .xlsx and as .xls, so the stored files carry the formats
an independent spreadsheet gives times: its own "HH:MM:SS" and "HH:MM".
WorkbookTest (TimesOfDayAreShownAndWrittenAsTimes) reads both.

Run from the repository root:  python3 tests/reference/workbook/make_time_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import openpyxl

OUT = os.path.join("tests", "data", "workbook")


def main():
    tmp = tempfile.mkdtemp()
    try:
        book = openpyxl.Workbook()
        ws = book.active
        ws.title = "Samples"
        ws.append(["Site", "Sampled", "Time", "Duration"])
        rows = [("Waipa", datetime.datetime(2001, 3, 12), datetime.time(8, 30), 1.5),
                ("Nantes", datetime.datetime(2002, 5, 14, 14, 30, 5), datetime.time(23, 59, 59), 0.25),
                ("Canal", datetime.datetime(2003, 1, 1), datetime.time(0, 0), None)]
        for site, when, time, duration in rows:
            ws.append([site, when, time, duration])
        for r in range(2, 5):
            ws.cell(r, 2).number_format = "dd/mm/yyyy" if r != 3 else "dd/mm/yyyy hh:mm:ss"
            ws.cell(r, 3).number_format = "hh:mm:ss" if r != 3 else "hh:mm"
            ws.cell(r, 4).number_format = "[h]:mm:ss"
        book.save(os.path.join(tmp, "times.xlsx"))
        for fmt, filt in (("xlsx", "Calc MS Excel 2007 XML"), ("xls", "MS Excel 97")):
            outdir = os.path.join(tmp, fmt)
            subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                            "--convert-to", fmt + ":" + filt, "--outdir", outdir,
                            os.path.join(tmp, "times.xlsx")], check=True, stdout=subprocess.DEVNULL)
            shutil.copy(os.path.join(outdir, "times." + fmt), os.path.join(OUT, "times." + fmt))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
