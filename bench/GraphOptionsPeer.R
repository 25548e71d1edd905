# The peer of GraphOptionsBench's BM_OptionsTwentyGraphs: the three curves of 20
# graphs of 18,262 daily points in R (lowess, loess with robustness
# iterations and standard errors on a 50-point grid, a smoothing spline of 3
# df). Run: Rscript bench/GraphOptionsPeer.R
set.seed(1)
n <- 18262
t0 <- proc.time()[["elapsed"]]
for (g in 1:20) {
  x <- 25000 + 0:(n-1)
  y <- 5 + sin(0:(n-1) * 2 * pi / 365.25) + rnorm(n)
  l1 <- lowess(x, y, f = 0.3, iter = 3)
  m <- loess(y ~ x, span = 0.3, degree = 1, family = "symmetric", surface = "interpolate", statistics = "approximate")
  p <- predict(m, data.frame(x = seq(min(x), max(x), length.out = 50)), se = TRUE)
  s <- smooth.spline(x, y, df = 3)
}
cat("R lowess+loess+spline, 20 x 18262:", proc.time()[["elapsed"]] - t0, "s\n")
