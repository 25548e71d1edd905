# Expected confidence band of the loess (2D) curve of R's pressure at a span
# of 30 % at the data's own X, as a graph's data table copies it beside the
# curve (the fit is the gaussian one, as in pressure_curves.R), at 95 % and
# 90 %.
# pressure_band.csv: x, fit, lower95, upper95, lower90, upper90.
# Run from the repository root: Rscript tests/reference/plot/pressure_band.R
x <- pressure$temperature
y <- pressure$pressure
lo <- loess(y ~ x, span = 0.3, degree = 1, family = "gaussian",
            control = loess.control(surface = "interpolate", statistics = "approximate", trace.hat = "exact"))
p <- predict(lo, data.frame(x = x), se = TRUE)
limits <- function(level) {
  t <- qt(1 - (1 - level) / 2, p$df)
  list(lower = p$fit - t * p$se.fit, upper = p$fit + t * p$se.fit)
}
l95 <- limits(0.95)
l90 <- limits(0.90)
f <- function(v) sprintf("%.17g", v)
write.csv(data.frame(x = f(x), fit = f(p$fit), lower95 = f(l95$lower), upper95 = f(l95$upper),
                     lower90 = f(l90$lower), upper90 = f(l90$upper)),
          "tests/data/plot/pressure_band.csv", row.names = FALSE, quote = FALSE)
