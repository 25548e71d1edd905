#!/usr/bin/python3
"""Cell rectangles of result tables from a browser engine, the peer of the
viewer's table layout.

Reads tests/data/htmlview/tables/geometry_cases.txt, lays each table out in
headless Chromium (Debian's chromium package) with a small page script that
prints every cell's border box, and writes
tests/data/htmlview/tables/chromium_cells.txt: one line per cell,
"<case> <row> <cell> <left> <top> <width> <height>" in CSS pixels, the table
at the page's top-left corner. Run from the repository root:
    /usr/bin/python3 tests/reference/htmlview/table_geometry.py
"""
import html
import json
import os
import re
import subprocess
import tempfile

DATA = "tests/data/htmlview/tables"


def read_cases():
    cases, case = [], None
    for line in open(os.path.join(DATA, "geometry_cases.txt")):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "case":
            case = {"name": rest.split()[0], "table": "", "rows": []}
            cases.append(case)
        elif word == "table":
            case["table"] = rest
        elif word == "row":
            case["rows"].append([])
        elif word in ("td", "th"):
            size, _, attrs = rest.partition(" ")
            w, h = size.split("x")
            case["rows"][-1].append((word, int(w), int(h), attrs))
    return cases


def page(case):
    rows = ""
    for row in case["rows"]:
        cells = "".join('<%s %s><div style="width:%dpx;height:%dpx"></div></%s>' % (tag, attrs, w, h, tag)
                        for tag, w, h, attrs in row)
        rows += "<tr>%s</tr>" % cells
    # No DOCTYPE: the quirks mode that result pages are shown in.
    return ("<html><head><style>body{margin:0} div{margin:0}</style></head><body>"
            "<table %s>%s</table><pre id=\"out\"></pre><script>"
            "var out=[];var rows=document.querySelector('table').rows;"
            "for(var r=0;r<rows.length;r++){for(var c=0;c<rows[r].cells.length;c++){"
            "var b=rows[r].cells[c].getBoundingClientRect();out.push([r,c,b.left,b.top,b.width,b.height]);}}"
            "document.getElementById('out').textContent=JSON.stringify(out);"
            "</script></body></html>") % (case["table"], rows)


def chromium(text):
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
        f.write(text)
        name = f.name
    try:
        out = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--force-device-scale-factor=1",
             "--dump-dom", "file://" + name],
            capture_output=True, text=True, timeout=120).stdout
    finally:
        os.unlink(name)
    m = re.search(r'<pre id="out">(.*?)</pre>', out, re.S)
    return json.loads(html.unescape(m.group(1)))


def main():
    lines = []
    for case in read_cases():
        for r, c, left, top, width, height in chromium(page(case)):
            lines.append("%s %d %d %g %g %g %g" % (case["name"], r, c, left, top, width, height))
    with open(os.path.join(DATA, "chromium_cells.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
