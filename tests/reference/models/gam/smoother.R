# Expected values of the smoothing-spline smoother: R's smooth.spline at the
# smoother's search settings, with the weighted mean and straight line
# removed from the fitted values (the smoother returns only the non-linear
# part). df is smooth.spline's trace minus 1 (the smoother's df counts the
# linear part once, not the constant).
# Run: Rscript smoother.R  (writes tests/data/models/gam/smoother_*.csv)
out <- "../../../data/models/gam"
set.seed(20)
cases <- list(
  list(name = "small", x = round(sort(runif(30, 0, 10)), 3), df = 2.8, w = NULL),
  list(name = "thinned", x = round(runif(120, -5, 5), 2), df = 4, w = runif(120, 0.5, 2)),
  list(name = "ties", x = rep(c(1, 2, 3, 5, 8, 13, 21, 34, 55, 89), each = 3), df = 3.6, w = NULL),
  list(name = "large", x = round(seq(0, 100, length.out = 400) + runif(400, 0, 0.01), 4), df = 6, w = NULL)
)
for (cs in cases) {
  n <- length(cs$x)
  x <- cs$x
  y <- sin(x / (max(x) - min(x)) * 6) + 0.3 * x / (max(x) - min(x)) + rnorm(n, 0, 0.2)
  y <- round(y, 6)
  w <- if (is.null(cs$w)) rep(1, n) else round(cs$w, 4)
  fit <- smooth.spline(x, y, w = w, df = cs$df + 1, all.knots = FALSE,
                       control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))
  f <- predict(fit, x)$y
  xbar <- sum(w * x) / sum(w)
  fbar <- sum(w * f) / sum(w)
  slope <- sum(w * (x - xbar) * f) / sum(w * (x - xbar)^2)
  nl <- f - fbar - (x - xbar) * slope
  write.csv(data.frame(x = x, y = y, w = w, fit = sprintf("%.15g", nl)),
            file.path(out, paste0("smoother_", cs$name, ".csv")), row.names = FALSE, quote = FALSE)
  write.csv(data.frame(target = cs$df, df = sprintf("%.15g", fit$df - 1), spar = sprintf("%.15g", fit$spar)),
            file.path(out, paste0("smoother_", cs$name, "_df.csv")), row.names = FALSE, quote = FALSE)
}
