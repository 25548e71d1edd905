# Expected fits of a graph's fitted-curve overlays over the two series of
# data_table.csv (made by data_table.R), with the graph's settings: span
# 0.75, no lowess robustness iterations, GAM with 3 degrees of freedom, the
# median line, a 95% loess band.
# overlays_fits.csv: one row per series: the least-squares line (slope,
# intercept, R squared, P of the slope), the line of log y on log x (slope,
# intercept, R squared and P of the logarithms) and the R squared of its
# curve exp(a + b log x) against y, the R squared of lowess, loess and GAM
# at the data, and the median regression line.
# overlays_grid.csv: at the 50 grid points from the smallest to the largest
# x: loess fit, standard error and band limits, and the GAM curve.
# The loess and GAM settings are those of data_table.R (symmetric family:
# R's iterations = 5; the GAM's spar from smooth.spline at the program's
# search settings).
# Run from the repository root: Rscript tests/reference/plot/overlays.R
suppressMessages(library(gam))
suppressMessages(library(quantreg))
d <- read.csv("tests/data/plot/data_table.csv")
x <- d$x
n <- length(x)
grid <- min(x) + (0:49) * (max(x) - min(x)) / 49

ctl <- gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40)
spar_of <- function(x, y, df)
  smooth.spline(x, y, df = (df + 0.5) / 1.25 + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
r2 <- function(y, f) 1 - sum((y - f)^2) / sum((y - mean(y))^2)

fits <- NULL
grids <- data.frame(grid = grid)
for (s in 0:1) {
  y <- d[[paste0("y", s)]]
  li <- summary(lm(y ~ x))
  ll <- summary(lm(log(y) ~ log(x)))
  a <- ll$coefficients[1, 1]
  b <- ll$coefficients[2, 1]
  lw <- lowess(x, y, f = 0.75, iter = 0, delta = diff(range(x)) / 50)
  lowess_at <- numeric(n)
  lowess_at[order(x)] <- lw$y
  lo <- loess(y ~ x, span = 0.75, degree = 1, family = "symmetric",
              control = loess.control(surface = "interpolate", statistics = "approximate", iterations = 5))
  p <- predict(lo, data.frame(x = grid), se = TRUE)
  t <- qt(0.975, p$df)
  sp <- spar_of(x, y, 3)
  g <- gam(y ~ s(x, spar = sp), control = ctl)
  q <- suppressWarnings(rq(y ~ x, tau = 0.5))$coefficients
  fits <- rbind(fits, data.frame(
    series = s,
    lin_slope = li$coefficients[2, 1], lin_intercept = li$coefficients[1, 1], lin_r2 = li$r.squared,
    lin_p = li$coefficients[2, 4],
    ll_slope = b, ll_intercept = a, ll_r2log = ll$r.squared, ll_p = ll$coefficients[2, 4],
    ll_r2 = r2(y, exp(a + b * log(x))),
    lowess_r2 = r2(y, lowess_at), loess_r2 = r2(y, fitted(lo)), gam_r2 = r2(y, fitted(g)),
    q_slope = q[2], q_intercept = q[1]))
  grids[[paste0("loess", s)]] <- p$fit
  grids[[paste0("se", s)]] <- p$se.fit
  grids[[paste0("lower", s)]] <- p$fit - t * p$se.fit
  grids[[paste0("upper", s)]] <- p$fit + t * p$se.fit
  grids[[paste0("gam", s)]] <- predict(g, data.frame(x = grid))
}
for (col in names(fits)) fits[[col]] <- sprintf("%.15g", fits[[col]])
for (col in names(grids)) grids[[col]] <- sprintf("%.15g", grids[[col]])
write.csv(fits, "tests/data/plot/overlays_fits.csv", row.names = FALSE, quote = FALSE)
write.csv(grids, "tests/data/plot/overlays_grid.csv", row.names = FALSE, quote = FALSE)
