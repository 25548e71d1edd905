# Files as R writes them whose fields a save must keep as read: notes with
# line breaks (write.csv, and write.table TAB-separated with its quotes), a
# TAB file without quotes whose rows hold only Greek text, one whose texts
# hold a comma, and names with short unit suffixes. Run from the
# repository root:
#   Rscript tests/reference/dataset/r_notes_units_greek.R
notes <- data.frame(Site = c("A", "B", "C"), Note = c("plain", "two\nlines", "three\nline\nnote"),
                    Conc = c(1.25, 2.5, 3.75))
write.csv(notes, "tests/data/dataset/r_notes.csv", row.names = FALSE)
write.table(notes, "tests/data/dataset/r_notes_tab.txt", sep = "\t", row.names = FALSE)
write.table(notes, "tests/data/dataset/r_notes_tab_rownames.txt", sep = "\t")
greek <- data.frame(City = c("Basel", "\u0391\u03b8\u03ae\u03bd\u03b1", "Lyon", "\u0398\u03ae\u03b2\u03b1"),
                    Region = c("BS", "\u0391\u03c4\u03c4\u03b9\u03ba\u03ae", "Rhone",
                               "\u0392\u03bf\u03b9\u03c9\u03c4\u03af\u03b1"))
write.table(greek, "tests/data/dataset/r_greek_tab.txt", sep = "\t", quote = FALSE, row.names = FALSE,
            fileEncoding = "UTF-8")
rivers <- data.frame(River = c("Rhine, Basel", "Rhone", "Aare"), Flow = c(1050, 340.5, 560))
write.table(rivers, "tests/data/dataset/r_rivers_tab.txt", sep = "\t", quote = FALSE, row.names = FALSE)
units <- data.frame(a = c(12.5, 13), b = c(3.2, 4), c = c("S1", "S2"))
names(units) <- c("Temp (C)", "Flow (m3)", "Site")
write.csv(units, "tests/data/dataset/r_units.csv", row.names = FALSE)
# How R reads them back: the cells the program must show.
print(read.csv("tests/data/dataset/r_notes.csv"))
print(read.delim("tests/data/dataset/r_notes_tab.txt"))
print(read.delim("tests/data/dataset/r_notes_tab_rownames.txt"))
print(nrow(read.delim("tests/data/dataset/r_greek_tab.txt", encoding = "UTF-8")))
print(read.delim("tests/data/dataset/r_rivers_tab.txt"))
print(names(read.csv("tests/data/dataset/r_units.csv", check.names = FALSE)))
