#!/usr/bin/python3
# Upper-tail probabilities from scipy for the p-value tests: two-sided t
# (2 * t.sf(|t|, df)), chi2.sf and f.sf, from ordinary values down to the
# smallest doubles. Writes tests/data/common/tails.csv.
#   /usr/bin/python3 tests/reference/common/tails.py > tests/data/common/tails.csv
from scipy import stats

rows = []
for t, df in [(12, 1000), (12, 5000), (2.5, 10), (6, 30), (10, 3), (40, 100), (40, 20), (200, 60),
              (0.5, 7), (30, 999999), (8, 2), (25, 1), (1e6, 2), (3.3, 1000)]:
    rows.append(("t", t, df, 0, 2 * stats.t.sf(abs(t), df)))
for x, df in [(30, 2), (80, 1), (200, 10), (700, 1), (1300, 5), (60, 30), (0.5, 3), (10, 4),
              (150, 100), (400, 200), (1000, 50)]:
    rows.append(("chi2", x, df, 0, stats.chi2.sf(x, df)))
for f, d1, d2 in [(50, 3, 40), (400, 2, 30), (1e4, 5, 100), (12, 10, 200), (1.5, 4, 20), (3000, 1, 500),
                  (200, 20, 20)]:
    rows.append(("f", f, d1, d2, stats.f.sf(f, d1, d2)))
# kind as the program's PValue numbers them: 1 chi-square, 2 t, 4 F.
kinds = {"chi2": 1, "t": 2, "f": 4}
print("kind,stat,df1,df2,upper")
for d, a, b, c, p in rows:
    if p > 0:
        print(f"{kinds[d]},{a!r},{b!r},{c!r},{p!r}")
