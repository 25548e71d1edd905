#!/usr/bin/python3
"""Reference bytes of 80-bit extended reals and of Windows-1252 text.

The component stream stores reals as 80-bit extended precision. On x86-64
numpy's longdouble is that format (padded to 16 bytes), so its first ten
bytes are an independent encoder. Prints C++ table rows for the grid tests.
"""
import numpy as np

assert np.finfo(np.longdouble).nmant == 63, "needs x87 80-bit long double"

values = ["0.0", "-0.0", "1.0", "-2.5", "0.1", "1e300", "-1e-300",
          "5e-324", "2.2250738585072014e-308", "123456.789", "inf", "-inf"]
for text in values:
    v = float(text)
    raw = np.array([v], dtype=np.longdouble).tobytes()[:10]
    print('    {%s, "%s"},' % (repr(v) if v == v and abs(v) != float("inf")
                               else ("HUGE_VAL" if v > 0 else "-HUGE_VAL"),
                               raw.hex()))

# Windows-1252: every defined byte of the upper half as UTF-8 hex.
row = []
for b in range(0x80, 0x100):
    try:
        row.append("%02x:%s" % (b, bytes([b]).decode("cp1252").encode("utf-8").hex()))
    except UnicodeDecodeError:
        pass
print(" ".join(row))
