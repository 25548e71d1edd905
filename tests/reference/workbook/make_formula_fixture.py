#!/usr/bin/python3
"""Makes tests/data/workbook/featlo.xlsx (WorkbookTest,
FormulasReachedByASaveLoseTheirOldResults) with LibreOffice Calc:

  Obs      Site, Date, Conc and Triple (=C2*3 ...) of ten records; Conc of
           record 2 (C3) is 1.37.
  Summary  =MAX(Obs!C2:C11) (4.33), =AVERAGE(ConcRange) (2.665, ConcRange
           the defined name of Obs!$C$2:$C$11), =B1*2 (a formula over a
           formula, 8.66) and =COUNTA(Obs!A2:A11) (10, over cells a change
           of Conc does not reach).

LibreOffice stores every formula's result. Run from the repository root
(python3-uno, LibreOffice):
  /usr/bin/python3 tests/reference/workbook/make_formula_fixture.py
"""
import os

import uno

from libreoffice_session import office_desktop, prop

OUT = os.path.abspath(os.path.join("tests", "data", "workbook", "featlo.xlsx"))
CONC = [1.10, 1.37, 2.05, 4.33, 2.80, 3.15, 1.95, 2.40, 3.60, 3.90]

with office_desktop("featlo", 2091) as desktop:
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.getByIndex(0).Name = "Obs"
    sheets.insertNewByName("Summary", 1)
    obs, summary = sheets.getByName("Obs"), sheets.getByName("Summary")
    for col, text in enumerate(("Site", "Date", "Conc", "Triple")):
        obs.getCellByPosition(col, 0).setString(text)
    for i, conc in enumerate(CONC):
        row = i + 1
        obs.getCellByPosition(0, row).setString("L%d" % (i + 1))
        obs.getCellByPosition(1, row).setFormula("=DATE(2021;%d;11)" % (i + 1))
        obs.getCellByPosition(2, row).setValue(conc)
        obs.getCellByPosition(3, row).setFormula("=C%d*3" % (row + 1))
    formats = doc.NumberFormats
    iso = formats.queryKey("YYYY-MM-DD", doc.CharLocale, False)
    obs.getCellRangeByName("B2:B11").NumberFormat = iso
    # The dates as values, not formulas.
    for row in range(1, 11):
        cell = obs.getCellByPosition(1, row)
        cell.setValue(cell.getValue())
    address = obs.getCellRangeByName("A1").CellAddress
    doc.NamedRanges.addNewByName("ConcRange", "$Obs.$C$2:$C$11", address, 0)
    for row, (label, formula) in enumerate((("Max", "=MAX(Obs.C2:C11)"), ("Mean", "=AVERAGE(ConcRange)"),
                                            ("Twice the max", "=B1*2"), ("Sites", "=COUNTA(Obs.A2:A11)"))):
        summary.getCellByPosition(0, row).setString(label)
        summary.getCellByPosition(1, row).setFormula(formula)
    doc.calculateAll()
    doc.storeToURL(uno.systemPathToFileUrl(OUT), (prop("FilterName", "Calc MS Excel 2007 XML"),))
    doc.close(True)
print(OUT)
