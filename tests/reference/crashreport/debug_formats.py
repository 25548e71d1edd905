#!/usr/bin/env python3
"""Writes the external debug-information fixtures of tests/data/crashreport
from tables, independently of the program's readers:

  sample.map          a linker map (segments, publics, line numbers)
  sample.tds          TD32 data (names, module, procedures, source lines)
  baddir.tds          the same with a directory entry size of 16
  sample.dldbg        compact binary data with its checksum
  nochecksum.dldbg    the same tables, checksum flag off (checksum wrong)

Code offsets count from the module base + 4096, as the program's do.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "data", "crashreport")

MAP = """
 Start         Length     Name                   Class
 0001:00401000 000000400H .text                   CODE

Detailed map of segments

 0001:00000000 00000200 C=CODE     S=.text    G=(none)   M=Unit1    ACBP=A9
 0001:00000200 00000100 C=CODE     S=.text    G=(none)   M=Unit2    ACBP=A9

  Address         Publics by Name

 0001:00000010       Unit1.Alpha

  Address         Publics by Value

 0001:00000010       Unit1.Alpha
 0001:00000080       Unit1.TForm1.Beta
 0001:00000210       @Unit2@TThing@Gamma$qqrv

Line numbers for Unit1(Unit1.pas) segment .text

    10 0001:00000010    11 0001:00000020    12 0001:00000020    14 0001:00000080
    15 0001:00000090

Line numbers for Unit2(Unit2.pas) segment .text

    30 0001:00000208    31 0001:00000210    32 0001:00000205    33 0001:0000021A
"""


def td32(entry_size=12):
    names = [b"Main", b"Main.pas", b"@Main@TForm1@Click$qqrp14System@TObject", b"@Main@Helper$qqrv"]
    blob = struct.pack("<I", len(names))
    for n in names:
        blob += bytes([len(n)]) + n + b"\0"
    module = struct.pack("<HHHHI", 0, 0, 1, 0, 1) + b"\0" * 16 + struct.pack("<HHII", 1, 0, 0x100, 0x100)
    def proc(name_index, offset, length):
        rec = bytearray(44)
        struct.pack_into("<HH", rec, 0, 42, 0x205)
        struct.pack_into("<I", rec, 16, length)
        struct.pack_into("<I", rec, 28, offset)
        struct.pack_into("<I", rec, 40, name_index)
        return bytes(rec)
    symbols = struct.pack("<I", 1) + proc(3, 0x100, 0x40) + proc(4, 0x140, 0x20)
    # one file, one segment, lines at 0x100.. in a block
    lines = [(20, 0x100), (21, 0x108), (23, 0x118), (30, 0x140), (31, 0x150)]
    block = struct.pack("<HH", 1, len(lines)) + b"".join(struct.pack("<I", o) for _, o in lines) + \
        b"".join(struct.pack("<H", l) for l, _ in lines)
    file_entry_len = 2 + 4 + 4 + 8
    src_head = struct.pack("<HH", 1, 1) + struct.pack("<I", 8)
    file_entry = struct.pack("<HI", 1, 2) + struct.pack("<I", 8 + file_entry_len) + struct.pack("<II", 0x100, 0x160)
    source = src_head + file_entry + block
    subsections = [(0x130, blob), (0x120, module), (0x125, symbols), (0x127, source)]
    data = bytearray(b"FB09" + struct.pack("<I", 0))
    offsets = []
    for kind, body in subsections:
        offsets.append((kind, len(data), len(body)))
        data += body
    directory = len(data)
    data += struct.pack("<HHII", 12, entry_size, len(offsets), 0)
    for kind, off, size in offsets:
        data += struct.pack("<HHII", kind, 1, off, size) + b"\0" * (entry_size - 12)
    struct.pack_into("<I", data, 4, directory)
    data += b"FB09" + struct.pack("<I", len(data) + 8)
    return bytes(data)


SCRAMBLE = 0x6B


def varint(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def packed(text, form2=False):
    codes = []
    for c in text:
        if c.isdigit():
            codes.append(ord(c) - ord("0") + 1)
        elif "A" <= c <= "Z":
            codes.append(ord(c) - ord("A") + 11)
        elif "a" <= c <= "z":
            codes.append(ord(c) - ord("a") + 37)
        else:
            codes.append(63)
    codes.append(0)
    if form2:
        codes = [2] + codes  # the form byte's own six bits read as code 2 only when it stands alone
    while len(codes) % 4:
        codes.append(0)
    out = b""
    for i in range(0, len(codes), 4):
        v = codes[i] | codes[i + 1] << 6 | codes[i + 2] << 12 | codes[i + 3] << 18
        out += struct.pack("<I", v)[:3]
    return out


def compact(checksum=True, corrupt=False):
    names = b""
    refs = {}
    def add(key, blob):
        nonlocal names
        refs[key] = len(names) + 1
        names += blob
    add("unit", packed("Engine"))
    add("src", b"\x01" + bytes((c ^ SCRAMBLE) if c != SCRAMBLE else c for c in b"engine.cpp") + b"\0")
    add("cls", packed("TPump"))
    add("run", packed("Run"))
    add("at", b"\x02" + packed("Init")[0:])
    add("unit2", packed("Other"))
    def table(rows):
        out, prev = b"", [0] * len(rows[0]) if rows else []
        for row in rows:
            out += b"".join(varint((v - p) & 0xFFFFFFFF) for v, p in zip(row, prev))
            prev = row
        return out + varint(0x7FFFFFFF)
    units = table([(0x000, refs["unit"]), (0x200, refs["unit2"])])
    sources = table([(0x000, refs["src"])])
    symbols = table([(0x010, refs["cls"], refs["run"]), (0x080, refs["at"], refs["at"]), (0x200, refs["unit2"], refs["unit2"])])
    lines = table([(0x010, 100), (0x020, 101), (0x030, 99), (0x080, 120), (0x200, 5)])
    body = units + sources + symbols + lines
    head = 36
    offsets = [head, head + len(units), head + len(units) + len(sources),
               head + len(units) + len(sources) + len(symbols), head + len(body)]
    data = bytearray(b"DLDB" + bytes([1]) + struct.pack("<5I", *offsets) + b"\0" * 4 + struct.pack("<I", 0) +
                     bytes([1 if checksum else 0]) + b"\0" * 2)
    assert len(data) == head
    data += body + names
    while len(data) % 4:
        data += b"\0"
    if checksum:
        # The field straddles two words, so its bytes enter the sum rotated
        # left by 8: the check then holds exactly when the stored value is
        # the sum taken with the field zero.
        total = sum(struct.unpack("<%dI" % (len(data) // 4), bytes(data))) & 0xFFFFFFFF
        struct.pack_into("<I", data, 29, total)
        s = sum(struct.unpack("<%dI" % (len(data) // 4), bytes(data))) & 0xFFFFFFFF
        d = (s - total) & 0xFFFFFFFF
        assert ((d >> 8) | (d << 24)) & 0xFFFFFFFF == total
    else:
        struct.pack_into("<I", data, 29, 0x12345678)
    if corrupt:
        data[40] ^= 0xFF
    return bytes(data)


def main():
    with open(os.path.join(DATA, "sample.map"), "w", newline="\r\n") as f:
        f.write(MAP)
    for name, blob in [("sample.tds", td32()), ("baddir.tds", td32(16)), ("sample.dldbg", compact()),
                       ("nochecksum.dldbg", compact(checksum=False)), ("badsum.dldbg", compact(corrupt=True))]:
        with open(os.path.join(DATA, name), "wb") as f:
            f.write(blob)


if __name__ == "__main__":
    main()
