# Expected values of the seasonally adjusted trend and equivalence reports
# when the seasonal graph's curve is a lowess, a loess or a log-log line in
# place of the GAM: the Nottingham temperatures (series_nottem.csv, the
# first 120 months site "A", the last 120 site "B"), season year from July,
# the curves' span 40 % and two robustness iterations of lowess.
#  - lowess: R's lowess with f = 0.4, iter = 2 and the program's
#    interpolation step delta = a fiftieth of the x range;
#  - loess: degree 1, symmetric family, interpolated surface; the engine's
#    four robustness updates are loess's iterations = 5;
#  - log-log: lm of log value on log seasonal date (days since 1899-12-30),
#    curve exp(fitted).
# Every point is in an included season, so each curve is read at the
# points' own seasonal dates.
# Trend: lm of mean + value - curve on the date: slope, SE, P and the
# two one-sided P values against 0.1 % and -0.1 % per year of the mean.
# Equivalence: the same adjusted values, A against B: t.test with equal
# variances, the means and the two one-sided tests against -1 and 1.
# Writes tests/data/trend/seasonal/curves_r.csv, one row per curve in that order.
# Run: Rscript seasonal_curves.R
d <- read.csv("../../data/trend/series_nottem.csv")
first <- 7
day <- as.Date(d$t, origin = "1899-12-30")
m <- as.integer(format(day, "%m")); dd <- as.integer(format(day, "%d"))
dd[m == 2 & dd == 29] <- 28
sdate <- as.numeric(as.Date(sprintf("%d-%02d-%02d", ifelse(m < first, 1901, 1900), m, dd)) -
                    as.Date("1899-12-30"))
site <- rep(c("A", "B"), each = 120)
span <- 0.4
o <- order(sdate)  # stable, as the program sorts the seasonal points
curve <- function(kind) {
  x <- sdate[o]; y <- d$x[o]; fit <- numeric(length(x))
  if (kind == "lowess") fit <- lowess(x, y, f = span, iter = 2, delta = diff(range(x)) / 50)$y
  if (kind == "loess")
    fit <- fitted(loess(y ~ x, span = span, degree = 1, family = "symmetric", iterations = 5,
                        surface = "interpolate", statistics = "approximate"))
  if (kind == "loglog") fit <- exp(fitted(lm(log(y) ~ log(x))))
  out <- numeric(length(x)); out[o] <- fit; out
}
f <- function(v) sprintf("%.17g", v)
rows <- list()
for (kind in c("lowess", "loess", "loglog")) {
  adj <- mean(d$x) + d$x - curve(kind)
  tr <- summary(lm(adj ~ d$t))
  slope <- tr$coefficients[2, 1]; se <- tr$coefficients[2, 2]; p <- tr$coefficients[2, 4]; df <- tr$df[2]
  mn <- mean(adj)
  conf <- function(t) (sign(t) * (0.5 - 2 * pt(-abs(t), df) / 2) + 0.5) * 100
  cl <- conf((slope - (-0.1 * mn / 100 / 365.25)) / se); cu <- conf((slope - 0.1 * mn / 100 / 365.25) / se)
  a <- adj[site == "A"]; b <- adj[site == "B"]
  tt <- t.test(a, b, var.equal = TRUE)
  lo <- t.test(a, b, var.equal = TRUE, mu = -1, alternative = "greater")$p.value
  hi <- t.test(a, b, var.equal = TRUE, mu = 1, alternative = "less")$p.value
  rows[[kind]] <- data.frame(slope = f(slope), se = f(se), p = f(p),
                             phe = f(min(cl / 100, (100 - cu) / 100)), phi = f(max(cu / 100, (100 - cl) / 100)),
                             t = f(abs(tt$statistic)), tp = f(tt$p.value), mean_a = f(mean(a)),
                             mean_b = f(mean(b)), sd_a = f(sd(a)), sd_b = f(sd(b)), tost = f(max(lo, hi)))
}
write.csv(do.call(rbind, rows), "../../data/trend/seasonal/curves_r.csv", row.names = FALSE, quote = FALSE)
