#!/usr/bin/python3
"""Computed colours and font sizes from a browser engine, the peer of the
viewer's cascade and colour reader.

Reads tests/data/htmlview/style/computed_cases.txt, renders each case in
headless Chromium (Debian's chromium package) and writes what
getComputedStyle reports to tests/data/htmlview/style/chromium_computed.txt;
it also reads every CSS colour name the viewer knows and writes
chromium_colors.txt. Run from the repository root:
    /usr/bin/python3 tests/reference/htmlview/computed_styles.py
"""
import html
import json
import os
import re
import subprocess
import tempfile

DATA = "tests/data/htmlview/style"


def chromium_dom(page):
    with tempfile.NamedTemporaryFile("w", suffix=".html", delete=False) as f:
        f.write(page)
        name = f.name
    try:
        out = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--dump-dom", "file://" + name],
            capture_output=True, text=True, timeout=120).stdout
    finally:
        os.unlink(name)
    m = re.search(r'<pre id="out">(.*?)</pre>', out, re.S)
    return json.loads(html.unescape(m.group(1)))


def element(step, target):
    tag, _, ident = step.partition("#")
    tag, *classes = tag.split(".")
    attrs = ""
    if classes:
        attrs += ' class="%s"' % " ".join(classes)
    if ident:
        attrs += ' id="%s"' % ident
    if target:
        attrs += ' data-target="1"'
    return tag, attrs


def case_page(sheet, path):
    steps = path.split("/")
    body_attrs = element(steps[0], len(steps) == 1)[1]
    inner, closing = "", ""
    for i, step in enumerate(steps[1:], start=1):
        tag, attrs = element(step, i == len(steps) - 1)
        inner += "<%s%s>" % (tag, attrs)
        closing = "</%s>" % tag + closing
    return ("<!DOCTYPE html><html><head><style>%s</style></head><body%s>%sx%s"
            "<pre id=\"out\"></pre><script>"
            "var e=document.querySelector('[data-target]'); var c=getComputedStyle(e);"
            "document.getElementById('out').textContent=JSON.stringify("
            "{color:c.color, bg:c.backgroundColor, size:c.fontSize, weight:c.fontWeight, style:c.fontStyle});"
            "</script></body></html>") % (sheet, body_attrs, inner, closing)


def rgb_text(css):
    nums = [int(float(n)) for n in re.findall(r"[\d.]+", css)]
    if css.startswith("rgba") and nums[3] == 0:
        return "none"
    return "%d,%d,%d" % tuple(nums[:3])


def main():
    rows = []
    for line in open(os.path.join(DATA, "computed_cases.txt")):
        if not line.strip() or line.startswith("#"):
            continue
        ident, sheet, path, _ = [p.strip() for p in line.split(" | ")]
        r = chromium_dom(case_page(sheet, path))
        rows.append("%s\t%s\t%s\t%s\t%s\t%s" % (ident, rgb_text(r["color"]), rgb_text(r["bg"]),
                                                r["size"].replace("px", ""), r["weight"], r["style"]))
    with open(os.path.join(DATA, "chromium_computed.txt"), "w") as f:
        f.write("# id, colour r,g,b, background r,g,b or none, font size in px, weight, style\n")
        f.write("\n".join(rows) + "\n")

    names = re.findall(r'\{"([a-z]+)", Hex\(', open("src/htmlview/style/CssValues.cpp").read())
    page = ("<!DOCTYPE html><html><body>%s<pre id=\"out\"></pre><script>"
            "var r={}; document.querySelectorAll('div').forEach(function(d){"
            "r[d.id]=getComputedStyle(d).color;});"
            "document.getElementById('out').textContent=JSON.stringify(r);</script></body></html>") % "".join(
                '<div id="%s" style="color:%s">x</div>' % (n, n) for n in names)
    colors = chromium_dom(page)
    with open(os.path.join(DATA, "chromium_colors.txt"), "w") as f:
        f.write("# colour name, r,g,b as getComputedStyle gives it\n")
        for n in names:
            f.write("%s\t%s\n" % (n, rgb_text(colors[n])))


if __name__ == "__main__":
    main()
