# R's TAB export of a table whose first row's last value is empty: quoted
# (R's default, the empty text written "") and with quote = FALSE (the row
# merely ends with a TAB). Run from the repository root:
#   Rscript tests/reference/dataset/r_write_table_tab_empty.R
x <- data.frame(Site = c("A", "B"), Value = c(1.5, 2), Note = c("", "x"))
write.table(x, "tests/data/dataset/r_write_table_empty.txt", sep = "\t")
write.table(x, "tests/data/dataset/r_write_table_empty_unquoted.txt", sep = "\t", quote = FALSE)
# How R reads them back: the reference the program's reading is checked
# against.
for (f in c("tests/data/dataset/r_write_table_empty.txt", "tests/data/dataset/r_write_table_empty_unquoted.txt")) {
  y <- read.delim(f, na.strings = character(0))
  print(y)
  print(rownames(y))
}
