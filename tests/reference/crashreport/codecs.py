#!/usr/bin/env python3
"""Writes tests/data/crashreport/codecs.txt: MD5 digests (hashlib), Base64
texts (the base64 module) and vectors of the crash reporter's TEA variant,
enciphered here by an independent implementation of its encryption side
(the program itself only deciphers).

Lines: "md5 <hex input> <hex digest>", "b64 <hex input> <text>",
"tea <hex pass phrase> <hex plain> <hex cipher>"; "-" stands for no bytes.
"""
import base64
import hashlib
import os
import struct

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def key_of(phrase):
    return struct.unpack(">4I", hashlib.md5(phrase).digest())


def encrypt_block(block, k):
    v0, v1 = struct.unpack(">2I", block)
    s = 0
    for _ in range(32):
        s = (s + DELTA) & MASK
        v0 = (v0 + (((v1 << 4) & MASK) + (v1 ^ k[0]) + ((v1 >> 5) ^ s) + k[1])) & MASK
        v1 = (v1 + (((v0 << 4) & MASK) + (v0 ^ k[2]) + ((v0 >> 5) ^ s) + k[3])) & MASK
    return struct.pack(">2I", v0, v1)


def encipher(plain, phrase):
    k = key_of(phrase)
    chain = b"\xff" * 8
    out = b""
    whole = len(plain) - len(plain) % 8
    for i in range(0, whole, 8):
        mixed = bytes(a ^ b for a, b in zip(plain[i:i + 8], chain))
        chain = encrypt_block(mixed, k)
        out += chain
    if whole < len(plain):
        pad = encrypt_block(chain, k)
        out += bytes(a ^ b for a, b in zip(plain[whole:], pad))
    return out


def hx(b):
    return b.hex() if b else "-"


def main():
    inputs = [b"", b"a", b"abc", b"message digest", b"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
              bytes(range(256)), b"x" * 55, b"y" * 56, b"z" * 64]
    lines = []
    for data in inputs:
        lines.append(f"md5 {hx(data)} {hashlib.md5(data).hexdigest()}")
    for data in [b"", b"f", b"fo", b"foo", b"foob", b"fooba", b"foobar", bytes(range(256))]:
        lines.append(f"b64 {hx(data)} {base64.b64encode(data).decode() or '-'}")
    tea = [(b"", b"ABCDEFGH"), (b"secret", b"Unit1.pasXYZ!"), (b"secret", b"TForm1.Button1Click"),
           (b"pass phrase", b"12345"), (b"k", bytes(range(40)))]
    for phrase, plain in tea:
        lines.append(f"tea {hx(phrase)} {hx(plain)} {hx(encipher(plain, phrase))}")
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "..", "data", "crashreport", "codecs.txt")
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
