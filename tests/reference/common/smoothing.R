# Reference values of lowess, percentiles and least-squares lines, from R's
# own lowess, quantile (type 7) and lm. Run from the repository root:
#   Rscript tests/reference/common/smoothing.R
# Writes tests/data/common/lowess_*.csv, percentiles.csv and linefit.csv.
out <- "tests/data/common"
w <- function(df, name) {
  for (col in names(df)) df[[col]] <- sprintf("%.17g", df[[col]])
  write.csv(df, file.path(out, name), row.names = FALSE, quote = FALSE)
}

set.seed(20240611)
n <- 40
x <- round(runif(n, 0, 100), 3)           # distinct, unsorted
stopifnot(!any(duplicated(x)))
y <- round(10 * sin(x / 15) + rnorm(n), 4)
y[c(7, 23)] <- y[c(7, 23)] + c(25, -30)   # two gross outliers
w(data.frame(x = x, y = y), "lowess_data.csv")

# f values whose n*f is not within rounding of a whole number, so R's
# allowance before truncating does not matter.
fits <- NULL
for (f in c(0.3, 0.5, 2/3)) for (iter in 0:3) {
  fit <- lowess(x, y, f = f, iter = iter, delta = diff(range(x)) / 50)
  ys <- numeric(n)
  ys[order(x)] <- fit$y
  fits <- rbind(fits, data.frame(f = f, iter = iter, i = seq_len(n) - 1, ys = ys))
}
w(fits, "lowess_fits.csv")

# The span within which lowess interpolates is one fiftieth of the x range,
# divided: 41/50 is 0.82 while 41 * 0.02 rounds one step above it. The third
# point lies exactly that step above 0.82, so it is fitted and the second one
# is fitted too (not interpolated between the first and the third).
xd <- c(0, 0.5, 41 * 0.02, 2:41)
stopifnot(41 * 0.02 > 41 / 50, xd[3] > diff(range(xd)) / 50)
yd <- round(3 * sin(xd) + 0.1 * xd^2, 4)
fd <- lowess(xd, yd, f = 0.3, iter = 0, delta = diff(range(xd)) / 50)
w(data.frame(x = xd, y = yd, ys = fd$y), "lowess_delta.csv")

v <- y[1:15]
p <- c(0, 10, 25, 50, 75, 90, 100)
w(data.frame(p = p, q = quantile(v, p / 100, type = 7, names = FALSE)), "percentiles.csv")
w(data.frame(median = median(y)), "median.csv")

m <- lm(y ~ x)
s <- summary(m)$coefficients
o <- lm(y ~ x - 1)
b0 <- coef(o)[[1]]
w(data.frame(slope = s[2, 1], intercept = s[1, 1], se = s[2, 2], p = s[2, 4],
             r2 = summary(m)$r.squared,
             slope0 = b0, r2_0 = 1 - sum((y - b0 * x)^2) / sum((y - mean(y))^2)),
  "linefit.csv")
