#!/usr/bin/python3
"""Makes the hand-written .xlsx packages of tests/data/workbook/edge_*.xlsx.

Each shows one way a valid package may differ from what LibreOffice and
the usual writers produce:
  edge_prefixed.xlsx   every element of the workbook, sheet and shared
                       strings under a namespace prefix (x:worksheet ...)
  edge_no_refs.xlsx    rows and cells without their r attributes, a gap
                       given by the next r, an empty cell element
  edge_1904.xlsx       the 1904 date system (workbookPr date1904="1")
  edge_strings.xlsx    shared strings with rich runs and a phonetic run,
                       inline strings plain and rich, a formula's string
  edge_markup.xlsx     a comment, blanks and a processing instruction
                       between rows, and texts in CDATA sections that
                       hold "</row>", "<c" and ">"
  edge_rows_back.xlsx  rows out of order (1, 3, 2), which spreadsheets
                       repair: read as numbered, never written into

The expected values in WorkbookTest were worked out by hand; the script
then lets LibreOffice Calc read each package (soffice --convert-to csv) and
prints what it shows, as an independent check that the packages are valid
and mean what the test says.

Run from the repository root:  python3 tests/reference/workbook/make_edge_cases.py
"""
import datetime
import os
import subprocess
import tempfile
import zipfile

OUT = os.path.join("tests", "data", "workbook")
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="%s">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>""" % PKG_REL

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="%s">
<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>
<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>""" % (PKG_REL, REL, REL, REL)

# Cell format 0 General, 1 the short date, 2 a custom date-time code.
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="%s">
<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd hh:mm"/></numFmts>
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="3">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
</cellXfs>
</styleSheet>""" % MAIN


def workbook(prefix="", pr=""):
    p = prefix + ":" if prefix else ""
    ns = ' xmlns:%s="%s"' % (prefix, MAIN) if prefix else ' xmlns="%s"' % MAIN
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<%sworkbook%s xmlns:r="%s">%s<%ssheets><%ssheet name="Data" sheetId="1" r:id="rId1"/></%ssheets>'
            '</%sworkbook>' % (p, ns, REL, pr, p, p, p, p))


def sheet(body, prefix=""):
    p = prefix + ":" if prefix else ""
    ns = ' xmlns:%s="%s"' % (prefix, MAIN) if prefix else ' xmlns="%s"' % MAIN
    body = body.replace("<", "<" + p).replace("<" + p + "/", "</" + p) if prefix else body
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<%sworksheet%s><%ssheetData>%s</%ssheetData>'
            '</%sworksheet>' % (p, ns, p, body, p, p))


def shared(items, prefix=""):
    p = prefix + ":" if prefix else ""
    ns = ' xmlns:%s="%s"' % (prefix, MAIN) if prefix else ' xmlns="%s"' % MAIN
    body = "".join(items)
    body = body.replace("<", "<" + p).replace("<" + p + "/", "</" + p) if prefix else body
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<%ssst%s count="%d" uniqueCount="%d">%s</%ssst>'
            % (p, ns, len(items), len(items), body, p))


def package(name, workbook_xml, sheet_xml, strings_xml):
    with zipfile.ZipFile(os.path.join(OUT, name), "w", zipfile.ZIP_DEFLATED) as z:
        for part, text in [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                           ("xl/workbook.xml", workbook_xml), ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
                           ("xl/styles.xml", STYLES), ("xl/sharedStrings.xml", strings_xml),
                           ("xl/worksheets/sheet1.xml", sheet_xml)]:
            info = zipfile.ZipInfo(part, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


def main():
    # Prefixed: a header of shared strings, a number and a date (format 14).
    package("edge_prefixed.xlsx", workbook("x"),
            sheet('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
                  '<row r="2"><c r="A2"><v>2.5</v></c><c r="B2" s="1"><v>36951</v></c></row>', "x"),
            shared(["<si><t>Value</t></si>", "<si><t>When</t></si>"], "x"))
    # No references: the first row's cells follow one another, the second
    # row comes after the first, its second cell names C (a gap), the next
    # cell follows C; then a row r="5" and a row after it without r.
    package("edge_no_refs.xlsx", workbook(),
            sheet('<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c/><c><v>3</v></c></row>'
                  '<row><c><v>1</v></c><c r="C2"><v>2</v></c><c><v>4</v></c></row>'
                  '<row r="5"><c><v>5</v></c></row><row><c t="inlineStr"><is><t>six</t></is></c></row>'),
            shared(["<si><t>a</t></si>", "<si><t>b</t></si>"]))
    # 1904: serial 0 is 1 January 1904; a date, a date-time, a number.
    package("edge_1904.xlsx", workbook(pr='<workbookPr date1904="1"/>'),
            sheet('<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="2"><v>35489.75</v></c>'
                  '<c r="C1"><v>35489</v></c></row>'),
            shared([]))
    # Strings: rich shared strings (runs with formatting, a phonetic run
    # that is not part of the text), inline strings plain and rich, and a
    # formula cell's string result.
    package("edge_strings.xlsx", workbook(),
            sheet('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
                  '<c r="C1" t="inlineStr"><is><t xml:space="preserve"> padded </t></is></c>'
                  '<c r="D1" t="inlineStr"><is><r><rPr><b/></rPr><t>bold</t></r><r><t xml:space="preserve"> and'
                  ' plain</t></r></is></c>'
                  '<c r="E1" t="str"><f>"for"&amp;"mula"</f><v>formula</v></c></row>'),
            shared(['<si><r><rPr><b/></rPr><t>Zinc</t></r><r><t xml:space="preserve"> (mg/L)</t></r></si>',
                    '<si><t>\u6771\u4eac</t><rPh sb="0" eb="2"><t>\u30c8\u30a6\u30ad\u30e7\u30a6</t></rPh></si>']))

    # Markup between and within rows that a row-by-row writer must pass by.
    package("edge_markup.xlsx", workbook(),
            sheet('\n  <!-- rows follow -->\n  <row r="1"><c r="A1" t="inlineStr"><is><t>Site</t></is></c>'
                  '<c r="B1" t="inlineStr"><is><t><![CDATA[Note </row> <c r="Z9">]]></t></is></c></row>\n  '
                  '<?keep this?>\n  <row r="2"><c r="A2" t="inlineStr"><is><t>S1</t></is></c>'
                  '<c r="B2" t="inlineStr"><is><t><![CDATA[a > b]]></t></is></c></row>\n'),
            shared([]))
    # Rows out of order.
    package("edge_rows_back.xlsx", workbook(),
            sheet('<row r="1"><c r="A1" t="inlineStr"><is><t>Value</t></is></c></row>'
                  '<row r="3"><c r="A3"><v>3</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>'),
            shared([]))

    print("1904 serial 35489.75 is", datetime.datetime(1904, 1, 1) + datetime.timedelta(days=35489.75))
    tmp = tempfile.mkdtemp()
    for name in ["edge_prefixed", "edge_no_refs", "edge_1904", "edge_strings", "edge_markup", "edge_rows_back"]:
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile", "--convert-to",
                        "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", tmp,
                        os.path.join(OUT, name + ".xlsx")], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        print("== LibreOffice reads %s.xlsx as" % name)
        print(open(os.path.join(tmp, name + ".csv"), encoding="utf-8").read())


if __name__ == "__main__":
    main()
