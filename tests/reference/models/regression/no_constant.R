# R squared and adjusted R squared of least-squares fits with and without
# the constant, as summary.lm gives them: without the constant R squared is
# uncentred (about 0) and the adjustment is 1 - (1 - R2) n / (n - p), with
# it 1 - (1 - R2) (n - 1) / (n - p), p the coefficients.
# Cases, one row each in no_constant_fit.csv: BOD demand ~ Time - 1;
# LifeCycleSavings sr ~ pop15 + pop75 - 1; the same with the constant.
# Writes tests/data/models/regression/bod.csv, lifecyclesavings.csv and
# no_constant_fit.csv.
# Run from the repository root: Rscript tests/reference/models/regression/no_constant.R
out <- "tests/data/models/regression"
write.csv(BOD, file.path(out, "bod.csv"), row.names = FALSE, quote = FALSE)
write.csv(LifeCycleSavings[, c("sr", "pop15", "pop75")], file.path(out, "lifecyclesavings.csv"),
          row.names = FALSE, quote = FALSE)
f <- function(v) sprintf("%.15g", v)
fits <- list(lm(demand ~ Time - 1, BOD), lm(sr ~ pop15 + pop75 - 1, LifeCycleSavings),
             lm(demand ~ Time, BOD), lm(sr ~ pop15 + pop75, LifeCycleSavings))
rows <- do.call(rbind, lapply(fits, function(g) {
  s <- summary(g)
  data.frame(r2 = f(s$r.squared), adjr2 = f(s$adj.r.squared))
}))
print(rows)
write.csv(rows, file.path(out, "no_constant_fit.csv"), row.names = FALSE, quote = FALSE)
