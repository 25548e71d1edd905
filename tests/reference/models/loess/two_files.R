# LOESS of z on x and y in one file, then in another file of the same data
# with a weight column w: the command's summary for each with the dialog's
# defaults (span 30 %, linear, symmetric (R's iterations = 5), interpolated,
# approximate statistics, normalised), as loess_command.R.
# ore.csv holds x, y, z; ore_w.csv the same with w after them; ore_moved.csv
# the same columns in the order y, x, w, z. ore_summary.csv has one row per
# fit: z ~ x + y, the same weighted by w, and z ~ x.
# Run: Rscript two_files.R <output folder>
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
set.seed(102)
n <- 48
x <- round(runif(n, 0, 20), 2)
y <- round(runif(n, 0, 15), 2)
z <- round(2 + 3 * sin(x / 4) * cos(y / 5) + 0.1 * x + rnorm(n, sd = 0.3), 3)
w <- round(runif(n, 0.5, 2), 2)
d <- data.frame(x = x, y = y, z = z, w = w)
write.csv(d[, c("x", "y", "z")], file.path(out, "ore.csv"), row.names = FALSE, quote = FALSE)
write.csv(d, file.path(out, "ore_w.csv"), row.names = FALSE, quote = FALSE)
write.csv(d[, c("y", "x", "w", "z")], file.path(out, "ore_moved.csv"), row.names = FALSE, quote = FALSE)
ctl <- loess.control(surface = "interpolate", statistics = "approximate", trace.hat = "exact", cell = 0.2,
                     iterations = 5)
fits <- list(xy = loess(z ~ x + y, d, span = 0.3, degree = 1, family = "symmetric", control = ctl),
             xy_w = loess(z ~ x + y, d, weights = w, span = 0.3, degree = 1, family = "symmetric", control = ctl),
             x = loess(z ~ x, d, span = 0.3, degree = 1, family = "symmetric", control = ctl))
sm <- NULL
for (k in names(fits)) {
  f <- fits[[k]]
  sm <- rbind(sm, data.frame(n = f$n, enp = sprintf("%.17g", f$enp), s = sprintf("%.17g", f$s)))
}
write.csv(sm, file.path(out, "ore_summary.csv"), row.names = FALSE, quote = FALSE)
