# Kruskal-Wallis of Ozone and Temp in airquality split at a date typed
# into the dialogs' split boxes (31/05/1973, or the date given, the data
# from the month given on): the rows dated on or before it form the first
# sample. The counts, H and p, and the two sets' sizes and means that the
# equivalence report shows.
# Rscript tests/reference/trend/split_date_typed.R > tests/data/trend/split_date_typed_r.csv
# June to September, split at 8 July:
# Rscript tests/reference/trend/split_date_typed.R 1973-07-08 6 > tests/data/trend/split_date_8_july_r.csv
args <- commandArgs(trailingOnly = TRUE)
a <- airquality[airquality$Month >= (if (length(args) > 1) as.integer(args[2]) else 5), ]
date <- as.Date(sprintf("1973-%02d-%02d", a$Month, a$Day))
split <- as.Date(if (length(args) > 0) args[1] else "1973-05-31")
side <- factor(ifelse(date <= split, "before", "after"), levels = c("before", "after"))
cat("variable,n_before,n_after,H,p,mean_before,mean_after\n")
vars <- c("Ozone", "Temp")  # written as 1 and 2, the fixture being all numbers
for (i in seq_along(vars)) {
  x <- a[[vars[i]]]
  keep <- !is.na(x)
  k <- kruskal.test(x[keep], side[keep])
  cat(sprintf("%d,%d,%d,%.10g,%.10g,%.10g,%.10g\n", i, sum(keep & side == "before"), sum(keep & side == "after"),
              unname(k$statistic), k$p.value, mean(x[keep & side == "before"]), mean(x[keep & side == "after"])))
}
