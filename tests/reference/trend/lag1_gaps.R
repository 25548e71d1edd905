# Lag-1 autocorrelation of a series with blanks: UKgas with four values
# removed (rows 10, 11, 40 and 77). R's acf with na.pass pairs only
# neighbouring values, a blank breaking the pair, and divides the sum of
# the pairs' products by their count + 1 and the sum of squares by the
# count of values. lag1_compacted is what pairing the values across the
# blanks gives.
# Writes tests/data/trend/lag1_gaps.csv (row, missing, value; a missing
# row's value is 0) and lag1_gaps_r.csv.
# Run from the repository root: Rscript tests/reference/trend/lag1_gaps.R
out <- "tests/data/trend"
x <- as.numeric(UKgas)
x[c(10, 11, 40, 77)] <- NA
write.csv(data.frame(row = seq_along(x), missing = as.integer(is.na(x)), value = ifelse(is.na(x), 0, x)),
          file.path(out, "lag1_gaps.csv"), row.names = FALSE, quote = FALSE)
y <- x[!is.na(x)]
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(lag1 = f(acf(x, lag.max = 1, na.action = na.pass, plot = FALSE)$acf[2]),
                     lag1_compacted = f(acf(y, lag.max = 1, plot = FALSE)$acf[2])),
          file.path(out, "lag1_gaps_r.csv"), row.names = FALSE, quote = FALSE)
