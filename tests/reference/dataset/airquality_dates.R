# airquality with its dates written as a user's file has them, day first
# with a two-digit year (1973), and the rows before and after two dates.
# Rscript tests/reference/dataset/airquality_dates.R tests/data/dataset/airquality_dates.csv
args <- commandArgs(trailingOnly = TRUE)
a <- airquality
date <- as.Date(sprintf("1973-%02d-%02d", a$Month, a$Day))
out <- data.frame(Date = sprintf("%d/%02d/%s", a$Day, a$Month, format(date, "%y")),
                  Ozone = a$Ozone, Temp = a$Temp)
write.csv(out, args[1], row.names = FALSE, quote = FALSE, na = "")
before <- sum(date < as.Date("1973-07-01"))
after <- sum(date > as.Date("1973-08-15"))
cat("Date < 1/07/73:", before, "\n")
cat("Date > 15/08/73:", after, "\n")
cat("either:", sum(date < as.Date("1973-07-01") | date > as.Date("1973-08-15")), "\n")
