#!/usr/bin/python3
"""Makes the seed corpus of every fuzz target (tests/fuzz/corpus/<target>)
from the test fixtures, so that each run starts from real files rather
than from nothing. Inputs of targets whose first byte chooses a road get
that byte in front. Run from the repository root:

    python3 tests/fuzz/make_corpus.py
"""
import glob
import hashlib
import os
import shutil
import struct
import zipfile

DATA = os.path.join("tests", "data")
OUT = os.path.join("tests", "fuzz", "corpus")
MAX_SEED = 64 * 1024


def put(target, content, prefix=b""):
    content = prefix + content[:MAX_SEED]
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(content).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def fixtures(*patterns):
    for pattern in patterns:
        yield from sorted(glob.glob(os.path.join(DATA, pattern), recursive=True))


def workbook_stream(data):
    """The Workbook stream of a compound file (512-byte sectors), or None."""
    if data[:8] != bytes.fromhex("d0cf11e0a1b11ae1"):
        return None
    nfat, first_dir = struct.unpack("<II", data[0x2C:0x34])
    fat_sectors = struct.unpack("<109I", data[0x4C:0x200])[:nfat]
    fat = []
    for s in fat_sectors:
        sector = data[(s + 1) * 512:(s + 2) * 512]
        if len(sector) < 512:
            return None  # a damaged file gives its seed whole only
        fat += struct.unpack("<128I", sector)

    def chain(start):
        out, n = b"", start
        while n < len(fat) and len(out) < len(data):
            out += data[(n + 1) * 512:(n + 2) * 512]
            n = fat[n]
        return out

    directory = chain(first_dir)
    for at in range(0, len(directory) - 127, 128):
        entry = directory[at:at + 128]
        name_len = struct.unpack("<H", entry[0x40:0x42])[0]
        if entry[:max(0, name_len - 2)].decode("utf-16le", "replace") == "Workbook":
            start, size = struct.unpack("<II", entry[0x74:0x7C])
            return chain(start)[:size] if size >= 4096 else None
    return None


def component(class_name, object_name, props):
    """A component stream: signature, header, properties, no children."""
    def short(s):
        return bytes([len(s)]) + s.encode("latin-1")
    out = b"TPF0" + short(class_name) + short(object_name)
    for name, value in props:
        out += short(name)
        if isinstance(value, bool):
            out += bytes([9 if value else 8])
        elif isinstance(value, int):
            out += b"\x04" + struct.pack("<i", value)
        elif isinstance(value, float):
            out += b"\x05" + struct.pack("<d", value) + b"\x00\x00"
        elif isinstance(value, bytes):
            out += b"\x0a" + struct.pack("<I", len(value)) + value
        elif isinstance(value, list):
            out += b"\x01" + b"".join(b"\x06" + short(v) for v in value) + b"\x00"
        else:
            out += b"\x06" + short(value)
    return out + b"\x00\x00"


def main():
    shutil.rmtree(OUT, ignore_errors=True)

    # Workbooks: whole files, and Workbook streams behind byte 1.
    for path in fixtures("workbook/*.xls", "workbook/*.xlsx", "hostile/*.xls", "hostile/*.xlsx"):
        data = read(path)
        if len(data) <= MAX_SEED:
            put("WorkbookFuzz", data, b"\x00")
        stream = workbook_stream(data)
        if stream:
            put("WorkbookFuzz", stream, b"\x01")

    # The parts of packages, behind the byte that says which part.
    roads = {"worksheets/sheet1.xml": 0, "sharedStrings.xml": 1, "styles.xml": 2, "workbook.xml": 3,
             "_rels/workbook.xml.rels": 4}
    for path in fixtures("workbook/*.xlsx", "hostile/*.xlsx"):
        with zipfile.ZipFile(path) as z:
            for name in z.namelist():
                for suffix, road in roads.items():
                    if name.endswith(suffix):
                        put("XlsxPartsFuzz", z.read(name), bytes([road]))

    # Data files, day first and month first.
    for path in list(fixtures("dataset/*.csv", "trend/*.csv", "grid/*.txt", "workbook/*.csv"))[:40]:
        put("DelimitedTextFuzz", read(path), b"\x00")
    put("DelimitedTextFuzz", b"Site,Date,Nitrate\nA,12/03/2001,<0.5\nB,3/14/2002,>12\n", b"\x01")

    for path in fixtures("**/*.rtf"):
        put("RtfToTextFuzz", read(path))
    put("RtfToTextFuzz", rb"{\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Mann-Kendall \u8805? \'e9\par}")

    grid = component("TCellPropGrid", "DataGrid", [
        ("ColCount", 6), ("RowCount", 12), ("FixedCols", 1), ("FixedRows", 1), ("DefaultColWidth", 64),
        ("Options", 1023), ("Editable", True), ("Alignment", 1), ("Wordwrap", 0),
        ("Cells", ["Site", "Date", "Nitrate"]), ("Props", b"\x01\x00\x00\x00\x02\x00\x00\x00")])
    put("GridFormStreamFuzz", grid)
    put("ComponentStreamFuzz", grid)
    models = component("TModelList", "Models", [
        ("Kind", 1), ("Name", "Nitrate trend"), ("Coefficients", 1.5), ("Fitted", False)])
    put("ComponentStreamFuzz", models)
    put("ModelFileFuzz", models)

    for values in [b"d/mm/yy\x00Arial\x00/home/user/data/", b"mm/d/yy\x00\x00\x00\x0e",
                   read(os.path.join(DATA, "hostile", "settings_garbage.ini")).replace(b"\n", b"\x00")[:4096]]:
        put("SettingsFuzz", values)

    for path in fixtures("htmlview/images/*.bmp", "htmlview/images/*.jpg", "htmlview/png/*.png"):
        if len(read(path)) <= 16384:
            put("ImageFuzz", read(path))
            if path.endswith(".png"):
                put("PngFuzz", read(path))
    for path in fixtures("gdi/*.emf"):
        put("MetafilePlayerFuzz", read(path))
        put("ImageFuzz", read(path))

    for path in fixtures("htmlview/*.htm", "app/*.htm"):
        html = read(path)
        put("HtmlReaderFuzz", html, b"\x00")
        put("ElementParserFuzz", html, b"\x00")
        put("HtmlTableFuzz", html, b"\x01")
    # Include directives for the hosts of the two targets: echoed input,
    # fixed answers and (for the reader) answers up to the byte cap.
    put("HtmlReaderFuzz", b"<p>a<!--#a n=1-->b<!--#b-->c<!--#c-->d", b"\x10")
    put("ElementParserFuzz", b"<p>a<!--#a-->b<!--#ab file=x-->c<link rel=stylesheet href=s.css>"
        b"<script language=x>if (a<b) x();</script><meta name=n content=c>", b"\x00")
    put("CssParserFuzz", b"body { font: 10pt Arial } td.head { color: #fff; background: teal; padding: 2px 4px }")
    put("PlotFuzz", b"sin(x)*exp(-x/10)+2^x-log(abs(x)+1)")


if __name__ == "__main__":
    main()
