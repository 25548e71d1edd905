# Expected fitted columns of a graph's data table: loess, lowess, GAM and the
# least-squares line of two series against one X, with the graph's settings
# (span 0.75, no lowess robustness iterations, GAM with 3 degrees of freedom).
# As in tests/reference/models/gam/services.R, the GAM's spar comes from
# smooth.spline at the program's search settings.
# Run from the repository root: Rscript tests/reference/plot/data_table.R
suppressMessages(library(gam))
set.seed(20261212)
n <- 20
x <- round(runif(n, 0, 50), 2)             # distinct, unsorted
stopifnot(!any(duplicated(x)))
y0 <- round(3 + 0.2 * x + 2 * sin(x / 6) + rnorm(n, sd = 0.5), 3)
y1 <- round(10 - 0.1 * x + rnorm(n, sd = 1), 3)
y1[5] <- y1[5] + 8                        # an outlier for the robust loess

ctl <- gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40)
spar_of <- function(x, y, df)
  smooth.spline(x, y, df = (df + 0.5) / 1.25 + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
fits <- function(y) {
  # The engine's symmetric family runs four robustness updates: R's
  # iterations = 5.
  lo <- loess(y ~ x, span = 0.75, degree = 1, family = "symmetric",
              control = loess.control(surface = "interpolate", statistics = "approximate", iterations = 5))
  lw <- lowess(x, y, f = 0.75, iter = 0, delta = diff(range(x)) / 50)
  lowess_at <- numeric(n)
  lowess_at[order(x)] <- lw$y
  sp <- spar_of(x, y, 3)
  g <- gam(y ~ s(x, spar = sp), control = ctl)
  list(loess = fitted(lo), lowess = lowess_at, gam = fitted(g), linear = fitted(lm(y ~ x)))
}
f0 <- fits(y0)
f1 <- fits(y1)
out <- data.frame(x = x, y0 = y0, y1 = y1,
                  loess0 = f0$loess, loess1 = f1$loess, lowess0 = f0$lowess, lowess1 = f1$lowess,
                  gam0 = f0$gam, gam1 = f1$gam, linear0 = f0$linear, linear1 = f1$linear)
for (col in names(out)) out[[col]] <- sprintf("%.15g", out[[col]])
write.csv(out, "tests/data/plot/data_table.csv", row.names = FALSE, quote = FALSE)
