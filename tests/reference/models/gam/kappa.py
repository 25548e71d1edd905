# Expected kappa statistics of two-by-two classification tables from
# statsmodels' cohens_kappa, and ROC areas by a direct transcription of the
# program's procedure (21 cut-offs 0, 0.05, ..., 1; predicted positive when
# p >= cut-off; a positive observation weighs ceil(y)).
# Run: /usr/bin/python3 kappa.py  (writes tests/data/models/gam/kappa.csv and roc.csv)
import math
import numpy as np
from statsmodels.stats.inter_rater import cohens_kappa

out = "../../../data/models/gam/"
tables = [[[20, 5], [3, 12]], [[7, 9], [11, 13]], [[40, 1], [2, 1]], [[0, 4], [0, 6]], [[15, 0], [0, 9]]]
with open(out + "kappa.csv", "w") as f:
    f.write("n00,n01,n10,n11,kappa,ase,se0\n")
    for t in tables:
        r = cohens_kappa(np.array(t, dtype=float), return_results=True)
        f.write("%d,%d,%d,%d,%.17g,%.17g,%.17g\n" % (t[0][0], t[0][1], t[1][0], t[1][1], r.kappa, r.std_kappa, r.std_kappa0))

rng = np.random.default_rng(21)
y = (rng.random(60) < 0.4).astype(float)
y[5] = 2.5  # a positive response above 1 weighs ceil(y) = 3
p = np.clip(0.3 * y + rng.random(60) * 0.7, 0, 1).round(4)
def roc(y, p):
    area, last_s, last_f = 0.0, 0.0, 0.0
    for i in range(21):
        c = i / 20
        tp = sum(math.ceil(v) for v, q in zip(y, p) if v > 0 and q >= c)
        fn = sum(math.ceil(v) for v, q in zip(y, p) if v > 0 and q < c)
        fp = sum(1 for v, q in zip(y, p) if v <= 0 and q >= c)
        tn = sum(1 for v, q in zip(y, p) if v <= 0 and q < c)
        s = tp / (tp + fn)
        fr = fp / (fp + tn) if fp > 0 else 0.0
        if i > 0:
            area += (last_s + s) / 2 * (fr - last_f)
        last_s, last_f = s, fr
    return abs(area)
with open(out + "roc.csv", "w") as f:
    f.write("y,p\n")
    for v, q in zip(y, p):
        f.write("%.17g,%.17g\n" % (v, q))
with open(out + "roc_area.csv", "w") as f:
    f.write("area\n%.17g\n" % roc(y, p))
