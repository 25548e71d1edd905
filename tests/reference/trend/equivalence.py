"""Two one-sided tests of the equivalence fixtures, from statsmodels.

Run after summaries.R, from this folder: /usr/bin/python3 equivalence.py
For each sample pair a (reference) and b and the limits low, upp:
ttost_ind(b, a, low, upp) (pooled variance) and ttost_paired(b, a, low, upp)
give the overall p-value (the probability of inequivalence) and the two
one-sided p-values; both test b - a, the other set less the reference.
"""
import os

import numpy as np
from statsmodels.stats.weightstats import ttost_ind, ttost_paired

DATA = os.path.join("..", "..", "data", "trend")
LIMITS = {"nile": (-150.0, 100.0), "sleep": (-2.0, 0.5), "temp": (-5.0, 5.0)}

rows = []
for name in open(os.path.join(DATA, "eq_ids.txt")).read().split():
    data = np.loadtxt(os.path.join(DATA, "eq_%s.csv" % name), delimiter=",", skiprows=1)
    a, b = data[:, 0], data[:, 1]
    low, upp = LIMITS[name]
    pi, (_, pi1, _), (_, pi2, _) = ttost_ind(b, a, low, upp, usevar="pooled")
    pp, (_, pp1, _), (_, pp2, _) = ttost_paired(b, a, low, upp)
    rows.append([low, upp, pi, pi1, pi2, pp, pp1, pp2])

with open(os.path.join(DATA, "eq_statsmodels.csv"), "w") as f:
    f.write("low,upp,p_ind,p_ind_lower,p_ind_upper,p_pair,p_pair_lower,p_pair_upper\n")
    for row in rows:
        f.write(",".join(repr(float(v)) for v in row) + "\n")
