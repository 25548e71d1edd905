# Rows kept by the filter's order comparisons on a text column, as R counts
# them: texts compared character by character (the C collation) with their
# letters folded to one case, as the filter's "=" reads them; a blank cell
# is missing and kept by none. Run: Rscript text_order_filter.R
invisible(Sys.setlocale("LC_COLLATE", "C"))
keep <- function(cells, op, value) {
  cells[cells == ""] <- NA
  which(do.call(op, list(toupper(cells), toupper(value))) %in% TRUE)
}
# The river table's Site column (rows 1 to 7).
site <- c("Waipa", "WAIKATO", "Tarawera", "", "Rangitaiki", "Waikato", "Tarawera")
for (op in c("<", "<=", ">", ">=")) cat("river Site", op, "waikato:", keep(site, op, "waikato"), "\n")
# 60,000 rows of the sites S001 to S200 in turn.
sites <- rep(sprintf("S%03d", 1:200), times = 300)
for (op in c("<", "<=", ">", ">=")) cat("sites", op, "S030:", length(keep(sites, op, "S030")), "\n")
cat("sites <= s030 (lower case):", length(keep(sites, "<=", "s030")), "\n")
