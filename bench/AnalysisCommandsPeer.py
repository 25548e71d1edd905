"""The Python peers of AnalysisCommandsBench, on the files the benchmark
writes to the temporary folder: scipy's kruskal on the same 200 tests with
the Benjamini-Hochberg adjustment, and pandas' groupby of the seasonal/annual
statistics (n, mean, median, sd, min, max of five variables per group,
year and month). Run after the benchmark, with Debian's interpreter:
    /usr/bin/python3 bench/AnalysisCommandsPeer.py
"""
import os
import resource
import tempfile
import time

import numpy as np
import pandas as pd
from scipy.stats import kruskal


def path(name):
    f = os.path.join(tempfile.gettempdir(), name)
    return f if os.path.exists(f) else os.path.join("/tmp", name)


d = pd.read_csv(path("quill_kw_bench_1m.csv"))
t0 = time.perf_counter()
p = []
for plant, rows in d.groupby("Plant", sort=False):
    for v in ["V%d" % i for i in range(10)]:
        x = rows[[v, "Site"]].dropna()
        p.append(kruskal(*[g[v].to_numpy() for _, g in x.groupby("Site")]).pvalue)
p = np.array(p)
order = np.argsort(p)
adjusted = np.empty_like(p)
adjusted[order] = p[order] * len(p) / np.arange(1, len(p) + 1)
print("scipy kruskal, %d tests: %.2f s" % (len(p), time.perf_counter() - t0))

s = pd.read_csv(path("quill_stats_bench_50y20g.csv"))
date = pd.to_datetime(s["Date"], format="%d/%m/%Y")
t0 = time.perf_counter()
keys = [s["Site"], date.dt.year.rename("Year"), date.dt.month.rename("Month")]
table = s[["A", "B", "C", "D", "E"]].groupby(keys).agg(["count", "mean", "median", "std", "min", "max"])
print("pandas groupby by group, season-year and season, 5 variables: %.2f s (%d cells)"
      % (time.perf_counter() - t0, table.size))
print("peak memory of the whole run: %.0f MB" % (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
