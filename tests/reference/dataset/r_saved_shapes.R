# Files as R writes them, which a save over them must keep in their shape:
# write.table's TAB export with row names (header one field short), its
# blank-separated default (quoted, row names), of several columns and of
# one. Run from the repository root:
#   Rscript tests/reference/dataset/r_saved_shapes.R
write.table(head(mtcars), "tests/data/dataset/r_mtcars_tab.txt", sep = "\t")
write.table(data.frame(Value = c(1.5, 2.5, NA), Site = c("A B", "C", "D")), "tests/data/dataset/r_blank.txt")
write.table(data.frame(x = c("a", "b c", "say \"hi\"")), "tests/data/dataset/r_blank_one_column.txt")
# How R reads them: the cells the program must show.
d <- read.table("tests/data/dataset/r_mtcars_tab.txt", sep = "\t")
print(dim(d)); print(rownames(d)); print(names(d))
d <- read.table("tests/data/dataset/r_blank.txt")
print(d); print(sapply(d, class))
print(read.table("tests/data/dataset/r_blank_one_column.txt"))
