# Independent samples of unequal size for the equivalence engine: R's
# pooled-variance t test and the two one-sided tests written out with pt().
# Sets: the June and July ozone values of airquality (9 and 26 values), and
# the first May value alone against July.
# Writes tests/data/trend/eq_unequal.csv (case, set, value; set 0 is the
# reference) and eq_unequal_r.csv (one row per case). Limits -15 and 20.
# Run from the repository root: Rscript tests/reference/trend/equivalence_unequal.R
out <- "tests/data/trend"
aq <- airquality
jun <- as.numeric(na.omit(aq$Ozone[aq$Month == 6]))
jul <- as.numeric(na.omit(aq$Ozone[aq$Month == 7]))
cases <- list(june_july = list(a = jun, b = jul), one_july = list(a = aq$Ozone[1], b = jul))
low <- -15; upp <- 20
data <- NULL; rows <- NULL
for (k in seq_along(cases)) {
  name <- names(cases)[k]
  a <- cases[[name]]$a; b <- cases[[name]]$b
  data <- rbind(data, data.frame(case = k - 1, set = c(rep(0, length(a)), rep(1, length(b))), value = c(a, b)))
  tt <- t.test(b, a, var.equal = TRUE)
  df <- unname(tt$parameter); se <- unname(tt$stderr); d <- mean(b) - mean(a)
  p_lower <- pt((d - low) / se, df, lower.tail = FALSE)  # H: difference <= low
  p_upper <- pt((d - upp) / se, df)                       # H: difference >= upp
  rows <- rbind(rows, data.frame(case = k - 1, t = unname(tt$statistic), df = df, p = tt$p.value, se = se,
                                 p_lower = p_lower, p_upper = p_upper, p_tost = max(p_lower, p_upper)))
}
write.csv(data, file.path(out, "eq_unequal.csv"), row.names = FALSE, quote = FALSE)
rows$t <- sprintf("%.17g", rows$t); rows$p <- sprintf("%.17g", rows$p); rows$se <- sprintf("%.17g", rows$se)
rows$p_lower <- sprintf("%.17g", rows$p_lower); rows$p_upper <- sprintf("%.17g", rows$p_upper)
rows$p_tost <- sprintf("%.17g", rows$p_tost)
write.csv(rows, file.path(out, "eq_unequal_r.csv"), row.names = FALSE, quote = FALSE)
