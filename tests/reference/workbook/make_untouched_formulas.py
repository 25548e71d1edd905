#!/usr/bin/python3
"""Makes the workbooks of the saves that must change no formula the user
left alone (WorkbookTest, AfterAnotherProgramSavedTheWorkbook... and the
tests beside it), with openpyxl, each formula's result computed here and
stored as a spreadsheet stores it:

- tests/data/workbook/untouched_formulas.xlsx: sheet "Data" with Site
  (S1..S8), Conc (1.5 .. 8.5), Triple =B2*3 shared over C2:C9, Next =C2+1
  in each row, Tenfold {=B2:B5*10} over E2:E5, F2 =Calc!A1 and
  F3 =TotalConc; sheet "Calc" with A1 =Data!B3*2; the defined name
  TotalConc =SUM(Data!$B$2:$B$9).
- tests/data/workbook/reach_known.xlsx: sheet "Data" with table T over
  A1:D6 (Site, Conc, Triple =T[[#This Row],[Conc]]*3, Label
  =T[[#This Row],[Site]]&"!"), F2 =SUM(T[Conc]), F3 =COUNTA(T[Site]), and
  in each row G =INDIRECT("B"&ROW())*2 and H =OFFSET(A2,0,2).

It prints what openpyxl reads back of both.

Run from the repository root: /usr/bin/python3 tests/reference/workbook/make_untouched_formulas.py
"""
import io
import os
import re
import zipfile

import openpyxl
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.table import Table

OUT = os.path.join("tests", "data", "workbook")


def with_results(data, results, shared=()):
    """The package `data` with each formula cell's result (by sheet part,
    cell name) stored, and the cells of `shared` (sheet part, cell, index)
    made cells of a shared formula."""
    src = zipfile.ZipFile(io.BytesIO(data))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for item in src.infolist():
            text = src.read(item.filename)
            if item.filename.startswith("xl/worksheets/sheet"):
                xml = text.decode()
                for part, ref, si in shared:
                    if part == item.filename:
                        xml = re.sub(r'<c r="%s" t="inlineStr"><is><t>=</t></is></c>' % ref,
                                     '<c r="%s"><f t="shared" si="%s"/><v></v></c>' % (ref, si), xml)
                for (part, ref), value in results.items():
                    if part != item.filename:
                        continue
                    kind = ' t="str"' if isinstance(value, str) else ""
                    xml, n = re.subn(r'<c r="%s"([^>]*)>(<f[^>]*?(?:/>|>[^<]*</f>))<v></v></c>' % ref,
                                     lambda m: '<c r="%s"%s%s>%s<v>%s</v></c>' % (ref, m.group(1), kind, m.group(2), value),
                                     xml)
                    assert n == 1, (part, ref)
                text = xml.encode()
            dst.writestr(item, text)
    return out.getvalue()


def save(book, name, results, shared=()):
    made = io.BytesIO()
    book.save(made)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(with_results(made.getvalue(), results, shared))


DATA, CALC = "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"

book = openpyxl.Workbook()
d = book.active
d.title = "Data"
d.append(["Site", "Conc", "Triple", "Next", "Tenfold", "Other"])
conc = [1.5 + i for i in range(8)]
results = {}
for r, b in enumerate(conc, start=2):
    d.cell(row=r, column=1, value="S%d" % (r - 1))
    d.cell(row=r, column=2, value=b)
    d["C%d" % r] = "=B2*3" if r == 2 else "="
    d["D%d" % r] = "=C%d+1" % r
    results[(DATA, "C%d" % r)] = b * 3
    results[(DATA, "D%d" % r)] = b * 3 + 1
d.formula_attributes["C2"] = {"t": "shared", "ref": "C2:C9", "si": "0"}
d["E2"] = "=B2:B5*10"
d.formula_attributes["E2"] = {"t": "array", "ref": "E2:E5"}
results[(DATA, "E2")] = conc[0] * 10
for r in range(3, 6):
    d["E%d" % r] = conc[r - 2] * 10  # an array formula's other cells hold its results
d["F2"] = "=Calc!A1"
d["F3"] = "=TotalConc"
results[(DATA, "F2")] = conc[1] * 2
results[(DATA, "F3")] = sum(conc)
c = book.create_sheet("Calc")
c["A1"] = "=Data!B3*2"
results[(CALC, "A1")] = conc[1] * 2
book.defined_names.append(DefinedName("TotalConc", attr_text="SUM(Data!$B$2:$B$9)"))
save(book, "untouched_formulas.xlsx", results, [(DATA, "C%d" % r, 0) for r in range(3, 10)])

book = openpyxl.Workbook()
d = book.active
d.title = "Data"
d.append(["Site", "Conc", "Triple", "Label"])
results = {}
conc = [2.0, 4.0, 6.0, 8.0, 10.0]
for r, b in enumerate(conc, start=2):
    d.append(["S%d" % (r - 1), b, "=T[[#This Row],[Conc]]*3", '=T[[#This Row],[Site]]&"!"'])
    d["G%d" % r] = '=INDIRECT("B"&ROW())*2'
    d["H%d" % r] = "=OFFSET(A%d,0,2)" % r
    results[(DATA, "C%d" % r)] = b * 3
    results[(DATA, "D%d" % r)] = "S%d!" % (r - 1)
    results[(DATA, "G%d" % r)] = b * 2
    results[(DATA, "H%d" % r)] = b * 3
d["F2"] = "=SUM(T[Conc])"
d["F3"] = "=COUNTA(T[Site])"
results[(DATA, "F2")] = sum(conc)
results[(DATA, "F3")] = len(conc)
d.add_table(Table(displayName="T", ref="A1:D6"))
save(book, "reach_known.xlsx", {k: (int(v) if isinstance(v, float) and v.is_integer() else v) for k, v in results.items()})

for name in ("untouched_formulas.xlsx", "reach_known.xlsx"):
    for values in (False, True):
        loaded = openpyxl.load_workbook(os.path.join(OUT, name), data_only=values)
        for ws in loaded.worksheets:
            print(name, ws.title, "values" if values else "formulas",
                  [[cell.value for cell in row] for row in ws.iter_rows()])
