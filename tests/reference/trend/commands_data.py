"""Writes the fixtures of the trend command tests (tests/data/trend/commands):
monthly.csv, two sites with twelve years of monthly nitrate and flow, and
small.csv, three short series whose groups differ only in letter case.
Deterministic: a fixed linear congruential generator, no library random."""
import math, os

out = os.path.join(os.path.dirname(__file__), "../../data/trend/commands")
state = 12345
def rnd():
    global state
    state = (1103515245 * state + 12345) % 2**31
    return state / 2**31

with open(os.path.join(out, "monthly.csv"), "w") as f:
    f.write("Date,Site,NO3,Flow\n")
    for site, trend in (("Upper", 0.02), ("Lower", -0.01)):
        for y in range(2000, 2012):
            for m in range(1, 13):
                day = 1 + int(rnd() * 27)
                flow = round(5 + 3 * math.sin(2 * math.pi * (m - 3) / 12) + 4 * rnd(), 2)
                no3 = round(2 + trend * (y - 2000 + m / 12) * 12 / 12 + 0.4 * math.cos(2 * math.pi * m / 12)
                            + 0.15 * flow + 0.3 * rnd(), 3)
                text = str(no3)
                if site == "Upper" and y == 2004 and m == 7:
                    text = ""  # one missing value
                f.write(f"{day}/{m:02d}/{y},{site},{text},{flow}\n")

with open(os.path.join(out, "small.csv"), "w") as f:
    f.write("Date,Site,Value\n")
    for i in range(10):
        f.write(f"15/{(i % 12) + 1:02d}/{2001 + i},a,{round(3 + 0.1 * i + rnd(), 2)}\n")
    for i in range(11):
        f.write(f"1/06/{1990 + i},A,{round(10 - 0.2 * i + rnd(), 2)}\n")
    for d in ("3/03/2005", "3/03/2005", "4/04/2006", "5/05/2007"):
        f.write(f"{d},b,{round(1 + rnd(), 2)}\n")
