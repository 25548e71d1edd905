# Rows of the airquality dates (tests/data/dataset/airquality_dates.csv, made
# by airquality_dates.R) that the filter's date conditions keep, as R counts
# them; the dates are those the filter test types into its date box.
# Rscript tests/reference/dataset/filter_typed_dates.R tests/data/dataset/filter_typed_dates_r.csv
args <- commandArgs(trailingOnly = TRUE)
a <- airquality
date <- as.Date(sprintf("1973-%02d-%02d", a$Month, a$Day))
out <- data.frame(
  on_or_before_31may73 = sum(date <= as.Date("1973-05-31")),
  on_or_before_30jun73 = sum(date <= as.Date("1973-06-30")),
  rows = length(date))
write.csv(out, args[1], row.names = FALSE, quote = FALSE)
