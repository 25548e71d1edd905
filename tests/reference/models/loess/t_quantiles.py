# Student t quantiles with fractional degrees of freedom, for the LOESS
# confidence limits. Run: /usr/bin/python3 t_quantiles.py > t_quantiles.csv
from scipy.stats import t

print("df,p,t")
for df in (1.0, 2.5, 4.37, 10.0, 27.81, 98.3, 450.2):
    for p in (0.005, 0.025, 0.1, 0.5, 0.75, 0.95, 0.975, 0.995):
        print(f"{df!r},{p!r},{t.ppf(p, df)!r}")
