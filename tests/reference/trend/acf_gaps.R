# Autocorrelations of series with missing observations, as R's acf with
# na.action = na.pass computes them: a missing value keeps its place and
# only pairs of present values count (sum of their products over their
# count + lag, sum of squares over the count of values).
#  - UKgas with four values removed (rows 10, 11, 40 and 77; the series of
#    lag1_gaps.csv), every lag: acf_gaps_ukgas_r.csv.
#  - presidents (quarterly, six quarters missing), every lag, the series as
#    dated rows with blanks: acf_presidents.csv, acf_presidents_r.csv.
#  - airquality Ozone, lag 1 within each month (blanks inside months):
#    acf_ozone.csv (the daily rows), acf_ozone_r.csv.
# Run from the repository root: Rscript tests/reference/trend/acf_gaps.R
out <- "tests/data/trend"
f <- function(v) ifelse(is.na(v), "nan", sprintf("%.15g", v))  # nan: no pair at that lag
x <- as.numeric(UKgas)
x[c(10, 11, 40, 77)] <- NA
a <- acf(x, lag.max = length(x) - 1, na.action = na.pass, plot = FALSE)$acf[-1]
write.csv(data.frame(lag = seq_along(a), acf = f(a)), file.path(out, "acf_gaps_ukgas_r.csv"),
          row.names = FALSE, quote = FALSE)
p <- presidents
year <- floor(time(p) + 1e-9); q <- cycle(p)
write.csv(data.frame(year = year, month = 3 * (q - 1) + 1, missing = as.integer(is.na(p)),
                     value = ifelse(is.na(p), 0, p)),
          file.path(out, "acf_presidents.csv"), row.names = FALSE, quote = FALSE)
a <- acf(p, lag.max = length(p) - 1, na.action = na.pass, plot = FALSE)$acf[-1]
write.csv(data.frame(lag = seq_along(a), acf = f(a)), file.path(out, "acf_presidents_r.csv"),
          row.names = FALSE, quote = FALSE)
aq <- airquality
write.csv(data.frame(month = aq$Month, day = aq$Day, missing = as.integer(is.na(aq$Ozone)),
                     value = ifelse(is.na(aq$Ozone), 0, aq$Ozone)),
          file.path(out, "acf_ozone.csv"), row.names = FALSE, quote = FALSE)
lag1 <- sapply(5:9, function(m) acf(aq$Ozone[aq$Month == m], lag.max = 1, na.action = na.pass,
                                    plot = FALSE)$acf[2])
write.csv(data.frame(month = 5:9, lag1 = f(lag1)), file.path(out, "acf_ozone_r.csv"),
          row.names = FALSE, quote = FALSE)
# The same two series as data files for the autocorrelation command, blanks
# as empty cells: trend/commands/ukgas_blanks.csv, presidents.csv.
cmd <- file.path(out, "commands")
d <- function(y, m, day) sprintf("%d/%02d/%d", day, m, y)
write.csv(data.frame(Date = d(1960 + (seq_along(x) - 1) %/% 4, 3 * ((seq_along(x) - 1) %% 4) + 2, 15), Gas = x),
          file.path(cmd, "ukgas_blanks.csv"), row.names = FALSE, quote = FALSE, na = "")
write.csv(data.frame(Date = d(year, 3 * (q - 1) + 1, 15), Approval = as.numeric(p)),
          file.path(cmd, "presidents.csv"), row.names = FALSE, quote = FALSE, na = "")
