# Expected curves of an X-Y graph of R's pressure (19 points, pressure
# growing over six orders of magnitude with temperature) at a span of 30 %.
# The loess (2D) curve's symmetric family cannot be made robust here: the
# first bisquare update gives every point of the upper end (beyond six
# median absolute residuals of the tiny lower-end residuals) weight 0, so
# that the local fits there have nothing left to fit (R's own symmetric fit
# returns 0 there, with warnings). The engine keeps the fit of the pass
# before, which is R's gaussian fit: its values at the data and at the
# overlay's 50 grid points, with standard errors and 95 % limits.
# pressure_curves.csv: x, y, loess at the data, the least-squares line.
# pressure_grid.csv: grid, loess fit, se, lower, upper.
# pressure_loess.csv: enp, s, one.delta, two.delta, trace of that fit.
# Run from the repository root: Rscript tests/reference/plot/pressure_curves.R
x <- pressure$temperature
y <- pressure$pressure
lo <- loess(y ~ x, span = 0.3, degree = 1, family = "gaussian",
            control = loess.control(surface = "interpolate", statistics = "approximate", trace.hat = "exact"))
grid <- min(x) + (0:49) * (max(x) - min(x)) / 49
p <- predict(lo, data.frame(x = grid), se = TRUE)
t <- qt(0.975, p$df)
f <- function(v) sprintf("%.17g", v)
write.csv(data.frame(x = f(x), y = f(y), loess = f(fitted(lo)), linear = f(fitted(lm(y ~ x)))),
          "tests/data/plot/pressure_curves.csv", row.names = FALSE, quote = FALSE)
write.csv(data.frame(grid = f(grid), fit = f(p$fit), se = f(p$se.fit), lower = f(p$fit - t * p$se.fit),
                     upper = f(p$fit + t * p$se.fit)),
          "tests/data/plot/pressure_grid.csv", row.names = FALSE, quote = FALSE)
write.csv(data.frame(enp = f(lo$enp), s = f(lo$s), onedelta = f(lo$one.delta), twodelta = f(lo$two.delta),
                     trace = f(lo$trace.hat)),
          "tests/data/plot/pressure_loess.csv", row.names = FALSE, quote = FALSE)
