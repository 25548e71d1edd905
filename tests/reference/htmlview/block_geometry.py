#!/usr/bin/python3
"""Border boxes of blocks from a browser engine, the peer of the viewer's
block layout.

Reads tests/data/htmlview/blocks/geometry_cases.txt, lays each case out in
headless Chromium (Debian's chromium package) in a 600-pixel-wide body
without margins, each <x h="N"></x> an empty block N pixels high, and
writes tests/data/htmlview/blocks/chromium_blocks.txt: one line per
element with an id, "<case> <id> <left> <top> <width> <height>" in CSS
pixels. Run from the repository root:
    /usr/bin/python3 tests/reference/htmlview/block_geometry.py
"""
import os
import re
import sys

# The browser run (a page whose script writes JSON into <pre id="out">) is
# the table comparison's.
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from table_geometry import chromium  # noqa: E402

DATA = "tests/data/htmlview/blocks"


def read_cases():
    cases = []
    for line in open(os.path.join(DATA, "geometry_cases.txt")):
        line = line.strip()
        if line.startswith("case "):
            cases.append({"name": line.split()[1], "html": ""})
        elif line.startswith("html "):
            cases[-1]["html"] = line[5:]
    return cases


def page(case):
    body = re.sub(r'<x h="(\d+)"></x>', r'<div style="height:\1px"></div>', case["html"])
    # No DOCTYPE: the quirks mode that result pages are shown in.
    return ("<html><head><style>body{margin:0;width:600px} div{font-size:0}</style></head><body>"
            "%s<pre id=\"out\"></pre><script>"
            "var out=[];var all=document.querySelectorAll('[id]');"
            "for(var i=0;i<all.length;i++){if(all[i].id=='out')continue;"
            "var b=all[i].getBoundingClientRect();out.push([all[i].id,b.left,b.top,b.width,b.height]);}"
            "document.getElementById('out').textContent=JSON.stringify(out);"
            "</script></body></html>") % body


def main():
    lines = []
    for case in read_cases():
        for ident, left, top, width, height in chromium(page(case)):
            lines.append("%s %s %g %g %g %g" % (case["name"], ident, left, top, width, height))
    with open(os.path.join(DATA, "chromium_blocks.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
