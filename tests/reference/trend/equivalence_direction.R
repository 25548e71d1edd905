# The equivalence engine's direction: the difference tested is the other
# set's mean (paired: each pair's other value) less the reference's, for
# either choice of reference, as the limits are. MASS's immer barley yields,
# Y1 and Y2 (set 0 and set 1), paired and independent, the reference first
# or last, limits symmetric (-10 % and 10 %) and asymmetric (-5 % and 30 %)
# of the reference mean: the two one-sided tests (TOST) written out with pt().
# Writes tests/data/trend/eq_immer.csv (Y1, Y2) and eq_direction_r.csv.
# Run from the repository root: Rscript tests/reference/trend/equivalence_direction.R
library(MASS)
out <- "tests/data/trend"
y <- immer[, c("Y1", "Y2")]
write.csv(y, file.path(out, "eq_immer.csv"), row.names = FALSE, quote = FALSE)
f <- function(x) sprintf("%.17g", x)
rows <- NULL
for (paired in c(1, 0)) for (reference in c(0, 1)) for (limits in list(c(-10, 10), c(-5, 30))) {
  ref <- if (reference == 0) y$Y1 else y$Y2
  oth <- if (reference == 0) y$Y2 else y$Y1
  tt <- if (paired == 1) t.test(oth, ref, paired = TRUE) else t.test(oth, ref, var.equal = TRUE)
  d <- if (paired == 1) mean(oth - ref) else mean(oth) - mean(ref)
  se <- unname(tt$stderr); df <- unname(tt$parameter)
  low <- mean(ref) * limits[1] / 100; upp <- mean(ref) * limits[2] / 100
  p_lower <- pt((d - low) / se, df, lower.tail = FALSE)  # H: difference <= low
  p_upper <- pt((d - upp) / se, df)                       # H: difference >= upp
  p_hi <- max(p_lower, p_upper)                           # TOST: inequivalence rejected
  p_he <- min(1 - p_lower, 1 - p_upper)                   # equivalence rejected
  rows <- rbind(rows, data.frame(paired = paired, reference = reference, lower = limits[1], upper = limits[2],
                                 diff = f(d), se = f(se), df = df, p0 = f(tt$p.value), p_hi = f(p_hi),
                                 p_he = f(p_he), posterior = f(100 * (1 - p_lower - p_upper))))
}
write.csv(rows, file.path(out, "eq_direction_r.csv"), row.names = FALSE, quote = FALSE)
