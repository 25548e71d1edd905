# pandas' to_csv of a frame with rows whose every value is missing (",,"),
# one in the middle and two at the end: a save over the file keeps all
# seven records. Run from the repository root with Debian's python:
#   /usr/bin/python3 tests/reference/dataset/pandas_empty_records.py
import numpy as np
import pandas as pd

nan = np.nan
f = pd.DataFrame({"Site": ["A", "B", nan, "C", "D", nan, nan],
                  "Value": [1.5, 2.0, nan, 3.25, 4.0, nan, nan],
                  "Note": ["x", nan, nan, "y", nan, nan, nan]})
path = "tests/data/dataset/pandas_empty_records.csv"
f.to_csv(path, index=False)
print(pd.read_csv(path).shape)  # (7, 3)
