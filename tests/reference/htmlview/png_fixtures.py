#!/usr/bin/python3
"""Writes the PNG fixtures of the picture tests and, beside each, the pixels
an independent decoder (PIL) reads from it, after the decoder's documented
transforms: 16-bit samples keep their high byte, gAMA tables apply to red,
green and blue. <name>.rgba holds 8-bit RGBA rows, top row first; alpha is
255 where the file has no transparency.

The files are written here, not by PIL, so that every colour type, depth,
filter and interlacing can be chosen; PIL only reads them.
Also writes zlib_text.z (python's zlib) and zlib_text.txt for the stream
tests. Needs python3-pil. Run from anywhere."""
import io
import os
import struct
import zlib

from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data", "htmlview", "png")
W, H = 13, 9  # odd: rows of partial bytes and Adam7 passes of odd sizes
ADAM7 = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def filter_row(kind, raw, prev, bpp):
    out = bytearray(len(raw))
    for i in range(len(raw)):
        a = raw[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][kind]
        out[i] = (raw[i] - pred) & 0xFF
    return bytes(out)


def pack_row(samples, depth):
    """samples: a flat list of sample values of one row."""
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, nbits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        nbits += depth
        if nbits == 8:
            out.append(acc)
            acc, nbits = 0, 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def image_data(pixels, w, h, ctype, depth, interlace, filters):
    """pixels[y][x] is a tuple of samples; filters: the filter of row n is
    filters[n % len(filters)] (counted over all rows of all passes)."""
    bpp = max(1, CHANNELS[ctype] * depth // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    raw, n = bytearray(), 0
    for r0, c0, rs, cs in passes:
        cols = list(range(c0, w, cs))
        rows = list(range(r0, h, rs))
        if not cols or not rows:
            continue
        prev = bytes(len(pack_row([0] * (len(cols) * CHANNELS[ctype]), depth)))
        for y in rows:
            row = pack_row([s for x in cols for s in pixels[y][x]], depth)
            kind = filters[n % len(filters)]
            n += 1
            raw += bytes([kind]) + filter_row(kind, row, prev, bpp)
            prev = row
    return zlib.compress(bytes(raw), 9)


def png(pixels, w, h, ctype, depth, interlace=0, filters=(0,), palette=None, trns=None, gama=None,
        split=1, extra=()):
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, interlace))
    for kind, data in extra:
        out += chunk(kind, data)
    if gama is not None:
        out += chunk(b"gAMA", struct.pack(">I", gama))
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(e) for e in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = image_data(pixels, w, h, ctype, depth, interlace, filters)
    step = -(-len(data) // split)
    for i in range(0, len(data), step):
        out += chunk(b"IDAT", data[i:i + step])
    return out + chunk(b"IEND", b"")


def samples(ctype, depth, w=W, h=H):
    top = (1 << depth) - 1
    def value(x, y, k):  # a spread of values that reaches both ends
        return ((x * 7 + y * 13 + k * 29) * (top // 12 + 1) + (top if (x + y) % 5 == 0 else 0)) % (top + 1)
    n = CHANNELS[ctype]
    return [[tuple(value(x, y, k) for k in range(n)) for x in range(w)] for y in range(h)]


def palette_of(n):
    return [((i * 37) % 256, (i * 91 + 40) % 256, (255 - i * 53) % 256) for i in range(n)]


def gamma_table(g):
    return [int(255 * (i / 255) ** (100000 / (g * 2.2)) + 0.5) for i in range(256)]


def expected(data, gama=None):
    """The pixels PIL reads, as the viewer's decoder documents them."""
    im = Image.open(io.BytesIO(data))
    im.load()
    if im.mode.startswith("I"):  # 16-bit grey: PIL keeps the full sample
        grey = [v >> 8 for v in im.getdata()]
        key = im.info.get("transparency")
        raw = list(im.getdata())
        rgba = [(g, g, g, 0 if key is not None and r == key else 255) for g, r in zip(grey, raw)]
    else:
        rgba = list(im.convert("RGBA").getdata())
    if gama:
        t = gamma_table(gama)
        rgba = [(t[r], t[g], t[b], a) for r, g, b, a in rgba]
    return bytes(v for p in rgba for v in p)


def write(name, data, gama=None):
    with open(os.path.join(OUT, name + ".png"), "wb") as f:
        f.write(data)
    with open(os.path.join(OUT, name + ".rgba"), "wb") as f:
        f.write(expected(data, gama))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        os.remove(os.path.join(OUT, name))
    legal = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
    for ctype, depths in legal.items():
        for depth in depths:
            for interlace in (0, 1):
                pal = palette_of(1 << depth) if ctype == 3 else None
                write(f"t{ctype}d{depth}i{interlace}",
                      png(samples(ctype, depth), W, H, ctype, depth, interlace, filters=(0, 1, 2, 3, 4), palette=pal))
    rgb = samples(2, 8)
    for f in range(5):
        write(f"filter{f}", png(rgb, W, H, 2, 8, filters=(f,)))
    # Palette transparency: alphas for the first entries only, or none.
    pal16 = palette_of(16)
    write("pal_trns_partial", png(samples(3, 4), W, H, 3, 4, palette=pal16, trns=bytes([0, 128, 255, 0])))
    write("pal_trns_opaque", png(samples(3, 4), W, H, 3, 4, palette=pal16, trns=bytes([255, 200])))
    # Key colours of grey and RGB images (RGB: three 16-bit samples).
    grey = samples(0, 8)
    write("grey_key", png(grey, W, H, 0, 8, trns=struct.pack(">H", grey[0][0][0])))
    key = rgb[2][3]
    write("rgb_key", png(rgb, W, H, 2, 8, trns=struct.pack(">HHH", *key)))
    write("gamma", png(rgb, W, H, 2, 8, gama=45455), gama=45455)
    write("pal_gamma", png(samples(3, 8), W, H, 3, 8, palette=palette_of(256), gama=100000), gama=100000)
    write("split_idat", png(rgb, W, H, 2, 8, filters=(4, 1), split=3))
    write("ancillary", png(rgb, W, H, 2, 8, extra=[(b"tIME", bytes([7, 230, 1, 2, 3, 4, 5])), (b"prVt", b"xyz")]))
    write("pal1x1_interlaced", png([[(1,)]], 1, 1, 3, 8, interlace=1, palette=palette_of(2)))
    write("grey2_levels", png([[(v,) for v in range(4)]], 4, 1, 0, 2))
    # Python's zlib for the stream tests.
    text = b"".join(b"line %d of the stream test, %s\n" % (i, b"x" * (i % 37)) for i in range(1500))
    with open(os.path.join(OUT, "zlib_text.txt"), "wb") as f:
        f.write(text)
    with open(os.path.join(OUT, "zlib_text.z"), "wb") as f:
        f.write(zlib.compress(text, 6))


if __name__ == "__main__":
    main()
