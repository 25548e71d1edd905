#!/usr/bin/python3
"""Writes tests/data/htmlview/japanese.txt: Japanese sample text in EUC-JP
and in ISO-2022-JP with its Shift_JIS form, all three from the iconv
program. Each line: the source encoding, the source bytes and the
Shift_JIS bytes (hex)."""
import pathlib
import subprocess

TEXTS = ["\u65e5\u672c\u8a9e abc \u30c6\u30ad\u30b9\u30c8",
         "\u6f22\u5b57\u3068\u304b\u306a\u3001\u30ab\u30ca\u3002\r\n\u7b2c\u4e8c\u884c"]


def convert(text, to):
    return subprocess.run(["iconv", "-f", "UTF-8", "-t", to], input=text.encode("utf-8"),
                          capture_output=True, check=True).stdout


out = pathlib.Path(__file__).resolve().parents[2] / "data" / "htmlview" / "japanese.txt"
lines = []
for text in TEXTS:
    sjis = convert(text, "SHIFT_JIS").hex()
    lines.append(f"EUC-JP {convert(text, 'EUC-JP').hex()} {sjis}")
    lines.append(f"ISO-2022-JP {convert(text, 'ISO-2022-JP').hex()} {sjis}")
out.write_text("\n".join(lines) + "\n")
print(f"{len(lines)} samples written to {out}")
