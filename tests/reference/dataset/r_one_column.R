# One column as R writes it: write.csv quotes the header and every text,
# write.table(sep = "\t") the same, TAB-separated. Run from the repository
# root:
#   Rscript tests/reference/dataset/r_one_column.R
x <- data.frame(Site = c("Lake A", "Birch, Creek", "say \"hi\"", "", NA, "C"))
write.csv(x, "tests/data/dataset/r_one_column.csv", row.names = FALSE)
# (write.table escapes a quote with a backslash, which no reader takes
# back: that text is left out of the TAB file.)
write.table(x[-3, , drop = FALSE], "tests/data/dataset/r_one_column.txt", sep = "\t", row.names = FALSE)
# How R reads them back: the cells the program must show (R's reader skips
# the line of the empty text "" in a file of one column; the program keeps
# it as an empty cell, the row the data frame had).
print(read.csv("tests/data/dataset/r_one_column.csv", na.strings = character(0)))
print(read.delim("tests/data/dataset/r_one_column.txt", na.strings = character(0)))
# write.table of one column with its row names (R's default): the rows hold
# a row name before the value, under the one name of the header.
y <- data.frame(x = c(1.5, 2))
write.table(y, "tests/data/dataset/r_one_column_rownames.txt", sep = "\t")
write.table(y, "tests/data/dataset/r_one_column_rownames_blank.txt")
print(read.delim("tests/data/dataset/r_one_column_rownames.txt"))
