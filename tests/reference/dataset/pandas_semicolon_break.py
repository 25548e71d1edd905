# pandas' to_csv(sep=";") of a frame whose text holds a line break: the
# header "a;b" is a single field, so the program reads the file a line to
# a field, and its load promises that a save writes every line whose cell
# was not changed as it was read. After one value changed, the quoted
# "b<LF>c" must stay so (CR LF inside it is another text). Run from the
# repository root with Debian's python:
#   /usr/bin/python3 tests/reference/dataset/pandas_semicolon_break.py
# then, for how R reads the saved file:
#   Rscript -e 'print(read.csv2("tests/data/dataset/pandas_semicolon_break_saved.csv"))'
import pandas as pd

path = "tests/data/dataset/pandas_semicolon_break.csv"
pd.DataFrame({"a": [1, 2, 3], "b": ["x", "b\nc", "y"]}).to_csv(path, sep=";", index=False)
print(pd.read_csv(path, sep=";").shape)  # (3, 2)
# The save the test expects: "3;y" changed to "3;z", the program's CR LF
# after each record, the quoted line break as read.
saved = "tests/data/dataset/pandas_semicolon_break_saved.csv"
with open(saved, "wb") as f:
    f.write(b'a;b\r\n1;x\r\n2;"b\nc"\r\n3;z\r\n')
back = pd.read_csv(saved, sep=";")
print(back.shape, repr(back["b"][1]))  # (3, 2) 'b\nc'
assert back["b"][1] == "b\nc"
