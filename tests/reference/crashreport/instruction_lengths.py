#!/usr/bin/env python3
"""Writes tests/data/crashreport/instruction_lengths.txt: x86 instructions
with the length objdump (binutils) gives them, as "<mode> <hex bytes>",
where the bytes are exactly one instruction.

64-bit: every distinct instruction form (first occurrence of each mnemonic
with each length and opcode bytes) of the .text of libc, libm and
libstdc++, which hold SSE, AVX, AVX-512 (VEX/EVEX) and plain integer code.
32-bit: the same libraries' code read by objdump as i386 code (a stream of
real bytes in another mode), skipping what objdump calls "(bad)".
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "data", "crashreport", "instruction_lengths.txt")
LIBS = ["/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libm.so.6",
        "/lib/x86_64-linux-gnu/libstdc++.so.6"]
LINE = re.compile(r"^\s*([0-9a-f]+):\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$")


def instructions(args):
    text = subprocess.run(["objdump", "-d", "-w", "--no-addresses"] if False else ["objdump", "-w"] + args,
                          capture_output=True, text=True, check=True).stdout
    for line in text.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        raw = m.group(2).split()
        asm = m.group(3).strip()
        yield raw, asm


def key(raw, asm):
    mnemonic = asm.split()[0] if asm else ""
    prefix = "".join(raw[:2])
    return (mnemonic, len(raw), prefix)


def main():
    seen = set()
    out = []
    for lib in LIBS:
        for raw, asm in instructions(["-d", lib]):
            if not asm or "(bad)" in asm or asm.startswith("data16") and len(raw) == 1:
                continue
            k = ("64",) + key(raw, asm)
            if k in seen:
                continue
            seen.add(k)
            out.append("64 " + "".join(raw))
    # 32-bit: the .text bytes of libm disassembled as i386.
    text = subprocess.run(["objcopy", "-O", "binary", "--only-section=.text", LIBS[1], "/tmp/quill_text32.bin"], check=True)
    for raw, asm in instructions(["-D", "-b", "binary", "-m", "i386", "/tmp/quill_text32.bin"]):
        if not asm or "(bad)" in asm:
            continue
        k = ("32",) + key(raw, asm)
        if k in seen:
            continue
        seen.add(k)
        out.append("32 " + "".join(raw))
    os.remove("/tmp/quill_text32.bin")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")
    print(len(out), "instructions", file=sys.stderr)


if __name__ == "__main__":
    main()
