#!/usr/bin/env python3
"""Writes tests/data/crashreport/disassembly.txt: x86 instructions with
objdump's (binutils) Intel-syntax text, one a line, as
"<mode> <address> <hex bytes>\t<objdump text>".

64-bit: each distinct instruction form (mnemonic, length, first two bytes
and operand shape) of the .text of libm and libstdc++, which hold integer,
x87, SSE and VEX code.
32-bit: the .text of libm read as i386 code, skipping what objdump calls
"(bad)".
The test compares the disassembler's text with these after normalising
both syntaxes (tests/crashreport/DisAsmTest.cpp).
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "data", "crashreport", "disassembly.txt")
LIBS = ["/lib/x86_64-linux-gnu/libm.so.6", "/lib/x86_64-linux-gnu/libstdc++.so.6"]
LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")
NUMBER = re.compile(r"0x[0-9a-f]+|\b[0-9a-f]{3,}\b")


def instructions(args):
    text = subprocess.run(["objdump", "-w", "-M", "intel"] + args, capture_output=True, text=True,
                          check=True).stdout
    for line in text.splitlines():
        m = LINE.match(line)
        if m:
            yield int(m.group(1), 16), m.group(2).split(), m.group(3).strip()


def shape(raw, asm):
    # The form of an instruction: numbers do not make a new one.
    return (len(raw), "".join(raw[:2]), NUMBER.sub("N", asm.split("#")[0].split("<")[0]))


def collect(mode, args, seen, out, limit):
    count = 0
    for address, raw, asm in instructions(args):
        if not asm or "(bad)" in asm:
            continue
        k = (mode,) + shape(raw, asm)
        if k in seen:
            continue
        seen.add(k)
        out.append("%s %x %s\t%s" % (mode, address, "".join(raw), asm))
        count += 1
        if count >= limit:
            break


def main():
    seen = set()
    out = []
    for lib in LIBS:
        collect("64", ["-d", lib], seen, out, 4000)
    subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", LIBS[0], "/tmp/quill_disasm32.bin"], check=True)
    collect("32", ["-D", "-b", "binary", "-m", "i386", "/tmp/quill_disasm32.bin"], seen, out, 3000)
    os.remove("/tmp/quill_disasm32.bin")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")
    print(len(out), "instructions", file=sys.stderr)


if __name__ == "__main__":
    main()
