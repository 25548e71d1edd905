"""Expected values of the seasonal Kendall engine, from the published
formulas (Hirsch, Slack and Smith 1982; Hirsch and Slack 1984).

Run after mann_kendall.R (it writes the series), from this folder:
    /usr/bin/python3 seasonal_kendall.py
Per season: Kendall's S over pairs of different dates and its tie-corrected
variance, summed. Covariance of seasons g and h over the season years,
    cov = (K + 4 sum_j R_gj R_hj - n (n_g + 1)(n_h + 1)) / 3,
with R_gj = (n_g + 1 + sum_i sign(x_gj - x_gi)) / 2 over years with values
and K the concordance of the two seasons' year-to-year changes; a season's
value of a year is its last one. Normal score with continuity correction,
two-sided normal P. Seasonal Sen slope: median of all within-season slopes,
limits by the engine's rank rule with C = 1.645 sqrt(sum of variances).
"""
import datetime
import math
import os

import numpy as np
from scipy import stats

DATA = os.path.join("..", "..", "data", "trend")
EPOCH = datetime.date(1899, 12, 30)


def read_series(name):
    rows = open(os.path.join(DATA, "series_%s.csv" % name)).read().split()[1:]
    t = [float(r.split(",")[0]) for r in rows]
    x = [float(r.split(",")[1]) for r in rows]
    return t, x


def code(day):
    d = EPOCH + datetime.timedelta(days=int(day))
    return d.year, d.month * 100 + d.day


def season_of(seasons, c):
    """1-based season containing day code c, or None (excluded or none)."""
    k = len(seasons)
    for s in range(k):
        start = abs(seasons[s])
        stop = abs(seasons[(s + 1) % k]) if k > 1 else start
        if start == stop:
            inside = True
        elif stop > start:
            inside = start <= c < stop
        else:
            inside = c >= start or c < stop
        if inside:
            return s + 1 if seasons[s] > 0 else None
    return None


def season_year(seasons, day):
    year, c = code(day)
    return year - 1 if c < abs(seasons[0]) else year


def sign(v):
    return (v > 0) - (v < 0)


def kendall(t, x):
    n = len(x)
    if n < 3:
        s = 0
    else:
        s = sum(sign(x[j] - x[i]) for i in range(n) for j in range(i + 1, n) if t[j] != t[i])
    _, counts = np.unique(x, return_counts=True)
    counts = counts[counts > 1]
    var = (n * (n - 1) * (2 * n + 5) - sum(c * (c - 1) * (2 * c + 5) for c in counts)) / 18.0
    slopes = [] if n < 3 else [(x[j] - x[i]) / (t[j] - t[i])
                               for i in range(n) for j in range(i + 1, n) if t[j] != t[i]]
    return s, var, slopes


def zscore(s, var):
    if abs(s) < 1e-14 or var <= 0:
        return 0.0
    return (s - 1) / math.sqrt(var) if s > 0 else (s + 1) / math.sqrt(var)


def two_sided(z):
    return 2 * stats.norm.sf(abs(z))


def seasonal(t, x, seasons):
    k = len(seasons)
    years = [season_year(seasons, d) for d in t]
    first, nyears = years[0], years[-1] - years[0] + 1
    m = [[None] * (nyears + 1) for _ in range(k + 1)]
    s_total, var_total, slopes = 0, 0.0, []
    for g in range(1, k + 1):
        idx = [i for i in range(len(x)) if season_of(seasons, code(t[i])[1]) == g]
        for i in idx:
            m[g][years[i] - first + 1] = x[i]
        s, var, sl = kendall([t[i] for i in idx], [x[i] for i in idx])
        s_total += s
        var_total += var
        slopes += sl
    cov = 0.0
    if nyears >= 2:
        def rank(row, j, n):
            if row[j] is None:
                return (n + 1) / 2.0
            return (n + 1 + sum(sign(row[j] - row[y]) for y in range(1, nyears + 1) if row[y] is not None)) / 2.0
        for g in range(1, k):
            for h in range(g + 1, k + 1):
                ng = sum(v is not None for v in m[g][1:])
                nh = sum(v is not None for v in m[h][1:])
                kk = 0
                for i in range(1, nyears):
                    for j in range(i + 1, nyears + 1):
                        if None not in (m[g][i], m[g][j], m[h][i], m[h][j]):
                            kk += sign((m[g][j] - m[g][i]) * (m[h][j] - m[h][i]))
                rsum = sum(rank(m[g], j, ng) * rank(m[h], j, nh) for j in range(1, nyears + 1))
                cov += (kk + 4 * rsum - nyears * (ng + 1) * (nh + 1)) / 3.0
        cov *= 2
    z = zscore(s_total, var_total)
    cz = zscore(s_total, var_total + cov)
    slopes.sort()
    n = len(slopes)
    if n < 3:
        sen = lower = upper = 0.0
    else:
        sen = float(np.median(slopes)) * 365.25
        c = 1.645 * math.sqrt(var_total)
        r, u = (n - c) / 2 - 1, (n + c) / 2
        i, j = math.trunc(r), math.trunc(u)
        lower = ((r - i) * slopes[i + 1] + (1 - (r - i)) * slopes[i]) * 365.25 if i >= 0 else -99.99
        upper = ((u - j) * slopes[j + 1] + (1 - (u - j)) * slopes[j]) * 365.25 if j + 1 <= n - 1 else -99.99
    return [s_total, var_total, cov, z, two_sided(z), cz, two_sided(cz), nyears, sen, lower, upper]


CASES = [
    ("nottem", [101, 201, 301, 401, 501, 601, 701, 801, 901, 1001, 1101, 1201]),
    ("nottem", [1001, 101, 401, 701]),        # water years from October
    ("nottem", [101, -401, 701, 1001]),       # second quarter left out
    ("co2", [101, 401, 701, 1001]),           # three values per season year
    ("nile", [101]),                          # annual: a plain Mann-Kendall test
    ("ozone", [501, 601, 701, 801, 901]),     # daily values, one year
]

with open(os.path.join(DATA, "sk_python.csv"), "w") as f:
    f.write("case,S,var,cov,z,p,cz,cp,nyears,sen,lower,upper\n")
    for n, (name, seasons) in enumerate(CASES):
        t, x = read_series(name)
        f.write(",".join(repr(float(v)) for v in [n + 1] + seasonal(t, x, seasons)) + "\n")
with open(os.path.join(DATA, "sk_cases.txt"), "w") as f:
    for name, seasons in CASES:
        f.write(name + " " + " ".join(str(s) for s in seasons) + "\n")
