#!/usr/bin/python3
"""Writes tests/data/htmlview/codepages.txt: sample texts in the code pages
the viewer reads, as the iconv program converts them. Each line holds the
Windows code page number, the text's bytes in that page (hex) and the
UTF-16LE code units iconv decodes them to (hex, four digits each)."""
import pathlib
import subprocess

SAMPLES = [
    (1252, "CP1252", "Caf\u00e9 \u2013 \u20ac5 \u201cquoted\u201d \u00fc\u00df"),
    (1250, "CP1250", "\u017elu\u0165ou\u010dk\u00fd k\u016f\u0148"),
    (1251, "CP1251", "\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440"),
    (1253, "CP1253", "\u0391\u03b8\u03ae\u03bd\u03b1"),
    (1254, "CP1254", "\u0130stanbul \u015fehir"),
    (28592, "ISO-8859-2", "P\u0159\u00edli\u0161 \u017elu\u0165"),
    (874, "CP874", "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22"),
    (932, "CP932", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 abc"),
    (936, "CP936", "\u4e2d\u6587\u6587\u672c"),
    (949, "CP949", "\ud55c\uad6d\uc5b4 \ud14d\uc2a4\ud2b8"),
    (950, "CP950", "\u7e41\u9ad4\u4e2d\u6587"),
    (65001, "UTF-8", "na\u00efve \u65e5\u672c \U0001F600 end"),
]

out = pathlib.Path(__file__).resolve().parents[2] / "data" / "htmlview" / "codepages.txt"
lines = []
for codepage, name, text in SAMPLES:
    raw = subprocess.run(["iconv", "-f", "UTF-8", "-t", name], input=text.encode("utf-8"),
                         capture_output=True, check=True).stdout
    wide = subprocess.run(["iconv", "-f", name, "-t", "UTF-16LE"], input=raw,
                          capture_output=True, check=True).stdout
    units = [wide[i] | (wide[i + 1] << 8) for i in range(0, len(wide), 2)]
    lines.append(f"{codepage} {raw.hex()} {''.join(f'{u:04x}' for u in units)}")
out.write_text("\n".join(lines) + "\n")
print(f"{len(lines)} samples written to {out}")
