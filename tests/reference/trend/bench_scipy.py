"""Times scipy's theilslopes plus kendalltau on the series of
bench/TrendBench.cpp (BM_MannKendall), for the speed ratio of the engine.

Run by hand: /usr/bin/python3 bench_scipy.py [n ...]   (default 5000)
and compare with: build/bench/TrendBench --benchmark_filter=BM_MannKendall/5000
"""
import math
import sys
import time

import numpy as np
from scipy import stats


def record(n):
    i = np.arange(n)
    t = 25000 + np.floor(i * 0.37)
    noise = np.fmod(i * 0.6180339887498949, 1.0)
    x = np.round(10 * (5 + np.sin(t * 2 * math.pi / 365.25) + 2 * noise + i * 1e-5)) / 10
    return t, x


for n in [int(a) for a in sys.argv[1:]] or [5000]:
    t, x = record(n)
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        stats.theilslopes(x, t, alpha=0.90)
        stats.kendalltau(t, x)
        best = min(best, time.perf_counter() - start)
    print("n=%d theilslopes+kendalltau best of 5: %.1f ms" % (n, best * 1000))
