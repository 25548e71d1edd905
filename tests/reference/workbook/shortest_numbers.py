#!/usr/bin/python3
"""Expected grid texts of numbers read from a workbook (WorkbookTest,
NumbersKeepEveryDigit).

Python's repr gives the shortest digits that read back as the same double;
the grid lays them out as a spreadsheet's General format does: plain
between 1E-4 and 1E15, else the digits with "E" and the bare exponent.

Run:  python3 tests/reference/workbook/shortest_numbers.py
"""
import decimal

CASES = ["0.12345678901234567", "12345678901234567890", "0.30000000000000004", "1e20", "1e-5",
         "3", "100", "1e14", "1234567890123456", "-0.000123", "2.5e-300", "0.1", "-0.0"]


def grid_text(x):
    value = float(x)
    sign, digits, exponent = decimal.Decimal(repr(value)).normalize().as_tuple()
    if digits == (0,):
        return ("-" if sign else "") + "0"
    digits = "".join(map(str, digits))
    power = len(digits) - 1 + exponent  # of the first digit
    s = "-" if sign else ""
    if power < -4 or power > 14:
        return s + digits[0] + ("." + digits[1:] if len(digits) > 1 else "") + "E" + str(power)
    if power < 0:
        return s + "0." + "0" * (-power - 1) + digits
    if len(digits) <= power + 1:
        return s + digits + "0" * (power + 1 - len(digits))
    return s + digits[:power + 1] + "." + digits[power + 1:]


for x in CASES:
    text = grid_text(x)
    assert float(text) == float(x)
    print('{"%s", "%s"},' % (x, text))
