#!/usr/bin/python3
"""Writes the HTML 4 named entities of the characters 160 to 255, as
Python's own table knows them, to tests/data/report/latin1_entities.txt
("<code> <name>" per line). The report tests compare EncodeHtml with it.

Run: /usr/bin/python3 tests/reference/report/latin1_entities.py
"""
import html.entities
import pathlib

out = pathlib.Path(__file__).resolve().parents[2] / "data" / "report" / "latin1_entities.txt"
lines = [f"{code} {html.entities.codepoint2name[code]}" for code in range(160, 256)]
out.write_text("\n".join(lines) + "\n")
print(f"wrote {len(lines)} entities to {out}")
