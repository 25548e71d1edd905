# Files as R writes them, for the saves over them that add a column and
# for texts whose quotes hold blanks at their ends. Run from the
# repository root:
#   Rscript tests/reference/dataset/r_new_columns_and_blanks.R
# write.table's row-name files (TAB and its blank-separated default),
# their header one field short: a column added to record 7 must reach R
# under its name, every record one field longer.
a <- head(airquality, 8)
write.table(a, "tests/data/dataset/r_airquality8_tab.txt", sep = "\t")
write.table(a, "tests/data/dataset/r_airquality8_blank.txt")
# Texts with blanks at their ends, quoted by write.csv and write.table.
b <- data.frame(Site = c("  x  ", "y", " z"), Value = c(1, 2, 3))
write.csv(b, "tests/data/dataset/r_blank_ends.csv", row.names = FALSE)
write.table(b, "tests/data/dataset/r_blank_ends_tab.txt", sep = "\t", row.names = FALSE)
# Repeated names, written as they are.
d <- data.frame(1:2, 3:4, 5:6)
names(d) <- c("Cl", "Cl", "Cl")
write.csv(d, "tests/data/dataset/r_repeated_names.csv", row.names = FALSE)
# How R reads them: the cells a load must give.
print(read.csv("tests/data/dataset/r_blank_ends.csv", strip.white = FALSE)$Site)
print(read.delim("tests/data/dataset/r_blank_ends_tab.txt")$Site)
print(dim(read.delim("tests/data/dataset/r_airquality8_tab.txt")))
print(dim(read.table("tests/data/dataset/r_airquality8_blank.txt")))
