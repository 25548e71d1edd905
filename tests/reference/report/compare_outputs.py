#!/usr/bin/python3
"""Independent readings of the result document's saved files.

For every sample <name> in a folder (written by ReportSamples) this compares
  - <name>.htm read by Python's html.parser,
  - lo_rtf/<name>.txt and lo_htm/<name>.txt, LibreOffice's text of the RTF
    and of the HTML (when present), and lo_rtf_html/<name>.html, its HTML of
    the RTF, whose tables are printed,
with <name>.txt, the program's own plain text. Readers lay text out in
their own way (a table cell per line, spaces before a bullet, a byte-order
mark), so the texts are compared as sequences of words. The HTML head's
caption line is not part of the RTF or the text, and a list item's bullet
is drawn, not written: both are allowed for.

It also prints each HTML table as the parser sees it (cells with their
column spans), so the structure can be checked by eye.

Usage: /usr/bin/python3 compare_outputs.py <folder>; exit status 1 on a
difference.
"""
import html.parser
import pathlib
import sys

BLOCK = {"p", "br", "tr", "td", "th", "li", "ul", "table", "h3", "hr", "title", "html", "body"}
SKIP = {"style", "title", "head"}


class Reader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.skip = 0
        self.tables = []
        self.cell = None
        self.images = []

    def handle_starttag(self, tag, attrs):
        if tag in SKIP:
            self.skip += 1
        if tag in BLOCK:
            self.text.append("\n")
        attrs = dict(attrs)
        if tag == "li":
            self.text.append("\u2022 ")  # the marker a browser draws
        if tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.tables[-1].append([])
        elif tag in ("td", "th") and self.tables and self.tables[-1]:
            self.cell = [tag, int(attrs.get("colspan", 1)), attrs.get("class", ""), ""]
            self.tables[-1][-1].append(self.cell)
        elif tag == "img":
            self.images.append((attrs.get("src"), attrs.get("alt")))

    def handle_endtag(self, tag):
        if tag in SKIP:
            self.skip -= 1
        if tag in BLOCK:
            self.text.append("\n")
        if tag in ("td", "th"):
            self.cell = None

    def handle_data(self, data):
        if self.skip:
            return
        self.text.append(data)
        if self.cell is not None:
            self.cell[3] += data


def words(text):
    return text.replace("\ufeff", "").split()


def main(folder):
    folder = pathlib.Path(folder)
    failed = False
    for txt in sorted(folder.glob("*.txt")):
        name = txt.stem
        ours = words(txt.read_text(encoding="utf-8"))
        reader = Reader()
        reader.feed((folder / f"{name}.htm").read_text(encoding="ascii"))
        body = "".join(reader.text).split("\n")
        # The first text of the page is the caption and date of the head.
        lines = [l for l in body if l.strip()]
        parsed = words("\n".join(lines[1:]))
        readings = {"html.parser": parsed}
        for sub in ("lo_rtf", "lo_htm"):
            path = folder / sub / f"{name}.txt"
            if path.exists():
                got = path.read_text(encoding="utf-8").replace("\ufeff", "")
                if sub == "lo_htm":
                    got = "\n".join([l for l in got.split("\n") if l.strip()][1:])
                readings[f"LibreOffice {sub[3:].upper()}"] = words(got)
        for reader_name, got in readings.items():
            same = got == ours
            failed |= not same
            print(f"{name}: {reader_name:18} {'same words as the text output' if same else 'DIFFERENT'}"
                  f" ({len(got)} words)")
            if not same:
                print("   text output:", ours)
                print("   reader     :", got)
        for t, table in enumerate(reader.tables):
            print(f"{name}: table {t + 1}:")
            for row in table:
                print("   ", " | ".join(
                    f"{c[0]}{'*' + str(c[1]) if c[1] > 1 else ''}{' bold' if c[2] == 'boldtable' else ''}"
                    f" {c[3].strip()!r}" for c in row))
        rtf_html = folder / "lo_rtf_html" / f"{name}.html"
        if rtf_html.exists():
            lo = Reader()
            lo.feed(rtf_html.read_text(encoding="utf-8"))
            for t, table in enumerate(lo.tables):
                print(f"{name}: table {t + 1} of the RTF as LibreOffice reads it:")
                for row in table:
                    print("   ", " | ".join(" ".join(c[3].split()) for c in row))
        for src, alt in reader.images:
            print(f"{name}: image {src!r} alt {alt!r}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
