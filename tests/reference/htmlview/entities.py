#!/usr/bin/python3
"""Writes tests/data/htmlview/entities.txt: every HTML 4 character entity
name with its code point, from Python's own html.entities table, one
"name code" pair a line in byte order of the names. The viewer resolves
each of these to the same code point, except "apos", which it adds itself
(as U+2019) and which Python's HTML 4 table lacks."""
import html.entities
import pathlib

out = pathlib.Path(__file__).resolve().parents[2] / "data" / "htmlview" / "entities.txt"
lines = [f"{name} {code}" for name, code in sorted(html.entities.name2codepoint.items())]
out.write_text("\n".join(lines) + "\n")
print(f"{len(lines)} entities written to {out}")
