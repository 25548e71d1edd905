#!/usr/bin/python3
# Writes the compound files tests/data/hostile/xls_chainloop.xls,
# xls_fatrepeat.xls and xls_dirloop.xls: a few kilobytes whose allocation
# table lists one sector again and again, and whose directory chain loops
# on itself. A reader that
# trusts the table's size copies the looping sector until memory runs out.
import struct, sys, os

def compound(shift, fat_count, fat_sectors, dir_start, sectors, difat_start=0xFFFFFFFE, difat_count=0):
    size = 1 << shift
    h = bytearray(512)
    h[0:8] = bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1])
    struct.pack_into('<HHHHH', h, 0x18, 0x3E, 3 if shift == 9 else 4, 0xFFFE, shift, 6)
    struct.pack_into('<I', h, 0x2C, fat_count)
    struct.pack_into('<I', h, 0x30, dir_start)
    struct.pack_into('<I', h, 0x38, 4096)
    struct.pack_into('<I', h, 0x3C, 0xFFFFFFFE)
    struct.pack_into('<I', h, 0x44, difat_start)
    struct.pack_into('<I', h, 0x48, difat_count)
    for i in range(109):
        struct.pack_into('<I', h, 0x4C + 4 * i, fat_sectors[i] if i < len(fat_sectors) else 0xFFFFFFFF)
    head = bytes(h) + bytes(size - 512)
    return head + b''.join(s.ljust(size, b'\0') for s in sectors)

out = sys.argv[1] if len(sys.argv) > 1 else '.'
# Sector 0 is the FAT: it marks itself, and sector 1 (the directory) links to itself.
fat = bytearray(b'\xff' * 4096)
struct.pack_into('<II', fat, 0, 0xFFFFFFFD, 1)
# All 109 FAT entries of the header name sector 0.
with open(os.path.join(out, 'xls_chainloop.xls'), 'wb') as f:
    f.write(compound(12, 109, [0] * 109, 1, [bytes(fat), bytes(4096)]))
# Six DIFAT sectors (sector 2, linked to itself) name sector 0 another 6138 times.
difat = bytearray(4096)
struct.pack_into('<I', difat, 4092, 2)
with open(os.path.join(out, 'xls_fatrepeat.xls'), 'wb') as f:
    f.write(compound(12, 6247, [0] * 109, 1, [bytes(fat), bytes(4096), bytes(difat)], difat_start=2, difat_count=6))

# The directory chain turns back: sector 1 links to sector 0 (the FAT,
# listed 109 times again), which links to itself, 1 -> 0 -> 0 ...
# (xls_dirloop.xls). It is to be named a loop, as the stream's loop is.
fat = bytearray(b'\xff' * 4096)
struct.pack_into('<II', fat, 0, 0, 0)
with open(os.path.join(out, 'xls_dirloop.xls'), 'wb') as f:
    f.write(compound(12, 109, [0] * 109, 1, [bytes(fat), bytes(4096)]))

# LibreOffice's three.xls whose Workbook stream chain turns back from its
# second sector to its first: the stream's size is reached by reading the
# two sectors again and again, so a reader that only counts links reads
# the same records over (xls_streamloop.xls).
book = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'workbook', 'three.xls'),
           'rb').read()
size = 1 << struct.unpack_from('<H', book, 0x1E)[0]
def sector(n):
    return (n + 1) * size
fat_sectors = [s for s in struct.unpack_from('<109I', book, 0x4C)[:struct.unpack_from('<I', book, 0x2C)[0]]]
fat = b''.join(book[sector(s):sector(s) + size] for s in fat_sectors)
def chain(start):
    n, out = start, []
    while n < 0xFFFFFFFA:
        out.append(n)
        n = struct.unpack_from('<I', fat, 4 * n)[0]
    return out
directory = b''.join(book[sector(s):sector(s) + size] for s in chain(struct.unpack_from('<I', book, 0x30)[0]))
for at in range(0, len(directory), 128):
    name = directory[at:at + struct.unpack_from('<H', directory, at + 0x40)[0]].decode('utf-16-le').rstrip('\0')
    if name in ('Workbook', 'Book'):
        start, length = struct.unpack_from('<II', directory, at + 0x74)
        break
links = chain(start)
assert length >= 4096 and len(links) > 2
looped = bytearray(book)
# The FAT entry of the stream's second sector, in whichever FAT sector holds it.
entry = links[1]
struct.pack_into('<I', looped, sector(fat_sectors[entry // (size // 4)]) + 4 * (entry % (size // 4)), links[0])
with open(os.path.join(out, 'xls_streamloop.xls'), 'wb') as f:
    f.write(bytes(looped))
