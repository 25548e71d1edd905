# Whether a line that was already short keeps its values for R and pandas
# when a save adds a column past the last one and leaves the line as read,
# rather than filling it with empty fields. Run from the repository root:
#   /usr/bin/python3 tests/reference/dataset/short_lines_new_column.py
# It prints "same" for every file: read.csv / read.delim (R) and
# pandas.read_csv give the same table for both forms of the save.
import io
import subprocess

import pandas as pd

cases = {
    "short.csv": (
        "Site,Year,Conc,Flag,Note\nS1,2001,1.5,a,n1\nS2,2001,1.75\nS1,2003\n",
        "Site,Year,Conc,Flag,Note\nS1,2001,1.5,a,n1\nS2,2001,1.75,,\nS1,2003,,,\n",
    ),
    "short.txt": (
        "Site\tYear\tConc\tFlag\tNote\nS1\t2001\t1.5\ta\tn1\nS2\t2001\t1.75\nS1\t2003\n",
        "Site\tYear\tConc\tFlag\tNote\nS1\t2001\t1.5\ta\tn1\nS2\t2001\t1.75\t\t\nS1\t2003\t\t\t\n",
    ),
    "regular.csv": (
        "Site,Year,Conc,Note\nS1,2001,1.5,\nS2,2001\nS3,2002,2.5,n3\n",
        "Site,Year,Conc,Note\nS1,2001,1.5,\nS2,2001,,\nS3,2002,2.5,n3\n",
    ),
}

r_read = """
args <- commandArgs(TRUE)
read <- function(f) if (grepl("csv$", f)) read.csv(f) else read.delim(f)
cat(if (identical(read(args[1]), read(args[2]))) "same" else "differ", "\n")
"""

for name, (kept, filled) in cases.items():
    sep = "," if name.endswith(".csv") else "\t"
    frames = [pd.read_csv(io.StringIO(t), sep=sep, dtype=str, keep_default_na=True) for t in (kept, filled)]
    print(name, "pandas", "same" if frames[0].equals(frames[1]) else "differ")
    paths = []
    for k, text in enumerate((kept, filled)):
        path = f"/tmp/short_lines_{k}_{name}"
        with open(path, "w") as f:
            f.write(text)
        paths.append(path)
    out = subprocess.run(["Rscript", "-e", r_read, paths[0], paths[1]], capture_output=True, text=True)
    print(name, "R", out.stdout.strip() or out.stderr.strip())
