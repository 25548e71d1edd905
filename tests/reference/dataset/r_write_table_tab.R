# R's TAB export as write.table writes it by default: row names without a
# header name, texts quoted, NA unquoted. Run from the repository root:
#   Rscript tests/reference/dataset/r_write_table_tab.R
x <- data.frame(Site = c("Lake A", "NA", "Birch Creek"),
                Value = c(1.5, NA, 3),
                Date = c("01/02/2020", "02/02/2020", NA))
write.table(x, "tests/data/dataset/r_write_table.txt", sep = "\t")
# How R reads it back: the reference the program's reading is checked against.
y <- read.delim("tests/data/dataset/r_write_table.txt", na.strings = character(0))
print(y)
print(rownames(y))
