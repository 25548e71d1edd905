# Lag-1 autocorrelations of short cells with blanks, as R's acf with
# na.action = na.pass gives them: NA (written "nan") when no two neighbouring
# values are present, as for a single value or values only between blanks.
# Run from the repository root: Rscript tests/reference/trend/lag1_no_pairs.R
cells <- list(c(7), c(7, NA), c(NA, 7), c(1, NA, 5, NA, 3), c(NA, 2, NA, 9, NA),
              c(1, 2, NA, 5), c(NA, 4, 1, NA, 3, 8, NA))
lag1 <- sapply(cells, function(x) {
  if (sum(!is.na(x)) < 2) return(NA)
  acf(x, lag.max = 1, na.action = na.pass, plot = FALSE)$acf[2]
})
f <- function(v) ifelse(is.na(v), "nan", sprintf("%.15g", v))
# The cells one value a line (cell number, value), then their lag 1.
write.csv(data.frame(cell = rep(seq_along(cells), lengths(cells)), x = f(unlist(cells))),
          "tests/data/trend/lag1_no_pairs.csv", row.names = FALSE, quote = FALSE)
write.csv(data.frame(cell = seq_along(cells), lag1 = f(lag1)), "tests/data/trend/lag1_no_pairs_r.csv",
          row.names = FALSE, quote = FALSE)
