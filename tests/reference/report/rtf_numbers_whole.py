#!/usr/bin/env python3
"""Independent check of saved RTF reports: LibreOffice sets each file as a
PDF, and every number of every table row must come out of the PDF whole (a
number broken across lines in its cell reads as two tokens).

usage: rtf_numbers_whole.py report.rtf [...]   (needs libreoffice, pdftotext)
"""
import os
import re
import subprocess
import sys
import tempfile

NUMBER = re.compile(r"-?\d[\d.,eE+-]*$")


def table_numbers(rtf):
    numbers = []
    for line in rtf.splitlines():
        if not line.startswith("{\\intbl"):
            continue
        for cell in line[len("{\\intbl"):].split("\\cell"):
            for word in re.sub(r"\\[a-z]+-?\d* ?|[{}]", " ", cell).split():
                if NUMBER.match(word) and len(word) > 3:
                    numbers.append(word)
    return numbers


def main(files):
    broken = total = 0
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["libreoffice", "--headless", "--convert-to", "pdf", "--outdir", out, *files],
                       check=True, capture_output=True)
        for name in files:
            pdf = os.path.join(out, os.path.splitext(os.path.basename(name))[0] + ".pdf")
            words = set(subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, text=True).stdout.split())
            numbers = table_numbers(open(name, encoding="latin-1").read())
            missing = [n for n in numbers if n not in words]
            total += len(numbers)
            broken += len(missing)
            if missing:
                print(f"{name}: {len(missing)} of {len(numbers)} numbers broken, e.g. {missing[:5]}")
    print(f"{total} numbers, {broken} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
