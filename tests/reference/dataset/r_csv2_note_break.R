# R's write.csv2 (semicolons, decimal commas, every text quoted) of six
# records whose note holds a line break inside its quotes; the program
# reads it a line to a field. One value changed and saved, the file must
# still hold six records for read.csv2, the note whole. Run from the
# repository root:
#   Rscript tests/reference/dataset/r_csv2_note_break.R
d <- data.frame(Site = c("A", "B", "C", "D", "E", "F"), Value = c(1.5, 2.25, 3, 4.5, 5, 6.75),
                Note = c("ok", "first line\nsecond line", "", "x", "y", "z"))
write.csv2(d, "tests/data/dataset/r_csv2_note_break.csv")
print(dim(read.csv2("tests/data/dataset/r_csv2_note_break.csv")))  # 6 4
# The save the test expects (the line of "D" changed to 9,5; the lines
# the user did not change as read, the note's own line break included;
# the program's CR LF after each record), as read.csv2 reads it back.
lines <- readLines("tests/data/dataset/r_csv2_note_break.csv")
lines[lines == "\"4\";\"D\";4,5;\"x\""] <- "\"4\";\"D\";9,5;\"x\""
text <- paste0(paste(lines, collapse = "\r\n"), "\r\n")
text <- sub("\"first line\r\nsecond line\"", "\"first line\nsecond line\"", text, fixed = TRUE)
writeBin(charToRaw(text), "tests/data/dataset/r_csv2_note_break_saved.csv")
back <- read.csv2("tests/data/dataset/r_csv2_note_break_saved.csv")
print(dim(back))  # 6 4
print(back$Value)  # 1.50 2.25 3.00 9.50 5.00 6.75
stopifnot(identical(back$Note[2], "first line\nsecond line"))
