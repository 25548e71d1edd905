"""Expected Sen slopes and confidence limits of the Mann-Kendall engine.

Run after mann_kendall.R, from this folder, with Debian's python3 (scipy):
    /usr/bin/python3 sen_slopes.py
The median slope comes from scipy.stats.theilslopes; the limits follow the
engine's documented rule: ranks (N - C)/2 - 1 and (N + C)/2 with
C = 1.645 sqrt(variance of S), truncated toward zero, interpolated between
neighbouring sorted slopes, -99.99 outside; all per year (x 365.25).
"""
import csv
import math
import os

import numpy as np
from scipy import stats

DATA = os.path.join("..", "..", "data", "trend")


def read(name):
    with open(os.path.join(DATA, name)) as f:
        return list(csv.DictReader(f))


def slopes_of(t, x):
    out = []
    for i in range(len(x)):
        for j in range(i + 1, len(x)):
            if t[j] != t[i]:
                out.append((x[j] - x[i]) / (t[j] - t[i]))
    return sorted(out)


def limits(slopes, variance):
    n = len(slopes)
    c = 1.645 * math.sqrt(variance)
    r = (n - c) / 2 - 1
    u = (n + c) / 2
    i, j = math.trunc(r), math.trunc(u)
    f, g = r - i, u - j
    lower = (f * slopes[i + 1] + (1 - f) * slopes[i]) * 365.25 if i >= 0 else -99.99
    upper = (g * slopes[j + 1] + (1 - g) * slopes[j]) * 365.25 if j + 1 <= n - 1 else -99.99
    return lower, upper


def sen(t, x, variance):
    s = slopes_of(t, x)
    if len(x) < 3 or len(s) < 3:
        return 0.0, 0.0, 0.0
    median = stats.theilslopes(x, t)[0]
    assert median == np.median(s)
    return (median * 365.25,) + limits(s, variance)


ids = open(os.path.join(DATA, "series_ids.txt")).read().split()
r = read("mk_r.csv")
rows = []
for k, name in enumerate(ids):
    s = read("series_%s.csv" % name)
    t = [float(v["t"]) for v in s]
    x = [float(v["x"]) for v in s]
    variance = float(r[k]["var"]) if r[k]["var"] != "nan" else 0.0
    row = [k + 1] + list(sen(t, x, variance))
    for col in ("rlin", "rlog"):
        if col in s[0]:
            row += list(sen(t, [float(v[col]) for v in s], variance))
        else:
            row += [float("nan")] * 3
    rows.append(row)

with open(os.path.join(DATA, "mk_sen_scipy.csv"), "w") as f:
    f.write("id,sen,lower,upper,rlin_sen,rlin_lower,rlin_upper,rlog_sen,rlog_lower,rlog_upper\n")
    for row in rows:
        f.write(",".join(repr(v) for v in row) + "\n")
