# Key numbers of the trend command golden logs (tests/data/trend/commands/*.log):
# Mann-Kendall S, tie-corrected variance, continuity-corrected Z, two-sided
# normal P and Sen slope per year, per group, without and with a linear flow
# adjustment; the seasonal Kendall sums over twelve monthly seasons; the
# autocorrelation of all samples (R's acf uses the same estimator).
# Run: Rscript tests/reference/trend/trend_commands.R
dir <- file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))),
                 "../../data/trend/commands")
rd <- function(f) {
  d <- read.csv(file.path(dir, f), stringsAsFactors = FALSE)
  d$Date <- as.numeric(as.Date(d$Date, "%d/%m/%Y"))
  d
}
mk <- function(t, x) {
  o <- order(t); t <- t[o]; x <- x[o]; n <- length(x)
  s <- 0; sl <- c()
  for (i in 1:(n - 1)) for (j in (i + 1):n) if (t[j] != t[i]) {
    s <- s + sign(x[j] - x[i]); sl <- c(sl, (x[j] - x[i]) / (t[j] - t[i]))
  }
  tt <- table(x)
  v <- (n * (n - 1) * (2 * n + 5) - sum(tt * (tt - 1) * (2 * tt + 5))) / 18
  z <- if (s > 0) (s - 1) / sqrt(v) else if (s < 0) (s + 1) / sqrt(v) else 0
  c(median = median(x), S = s, var = v, Z = z, P = 2 * pnorm(-abs(z)), sen = median(sl) * 365.25)
}
small <- rd("small.csv")
for (g in c("a", "A", "b")) { cat("small", g, "\n"); print(mk(small$Date[small$Site == g], small$Value[small$Site == g])) }
m <- rd("monthly.csv"); m <- m[!is.na(m$NO3), ]
for (g in c("Upper", "Lower")) {
  d <- m[m$Site == g, ]
  cat("monthly", g, "\n"); print(mk(d$Date, d$NO3))
  r <- residuals(lm(NO3 ~ Flow, data = d))
  cat("explained", summary(lm(NO3 ~ Flow, data = d))$r.squared * 100, "\n")
  a <- mk(d$Date, r); a["median"] <- a["median"] + median(d$NO3); print(a)
  # Seasonal Kendall over the calendar months: sums of the months' S and variances.
  mon <- as.POSIXlt(as.Date(d$Date, origin = "1970-01-01"))$mon
  S <- 0; V <- 0
  for (k in 0:11) { r <- mk(d$Date[mon == k], d$NO3[mon == k]); S <- S + r["S"]; V <- V + r["var"] }
  z <- if (S > 0) (S - 1) / sqrt(V) else (S + 1) / sqrt(V)
  cat("seasonal", g, "S", S, "var", V, "Z", z, "P", 2 * pnorm(-abs(z)), "\n")
}
x <- small$Value[order(small$Date)]
cat("acf all samples", round(acf(x, lag.max = length(x) - 1, plot = FALSE)$acf[2:6], 6), "\n")
# ac_months.log: one median per quarter, lags in quarters; a quarter without
# a sample is a gap (acf with na.pass over the quarters from the first to the
# last), unadjusted and after the linear flow adjustment of the medians (the
# flow of a quarter's first sample).
for (g in c("Upper", "Lower")) {
  x <- m[m$Site == g & !is.na(m$Flow), ]; x <- x[order(x$Date), ]
  lt <- as.POSIXlt(as.Date(x$Date, origin = "1970-01-01"))
  p <- (lt$year + 1900) * 4 + lt$mon %/% 3
  med <- tapply(x$NO3, p, median); flow <- tapply(x$Flow, p, function(v) v[1])
  at <- as.integer(names(med)) - min(p) + 1
  s <- r <- rep(NA, max(p) - min(p) + 1)
  s[at] <- med; r[at] <- residuals(lm(med ~ flow))
  cat("quarterly medians", g, round(acf(s, lag.max = 4, na.action = na.pass, plot = FALSE)$acf[2:5], 6),
      "adjusted", round(acf(r, lag.max = 4, na.action = na.pass, plot = FALSE)$acf[2:5], 6), "\n")
}
# sk_seasons_used: four seasons from January without April to June; the
# "Median value" is the median of the values the test uses: one median per
# season year of each season kept (the left-out season's values take no part).
for (g in c("Upper", "Lower")) {
  d <- m[m$Site == g, ]
  lt <- as.POSIXlt(as.Date(d$Date, origin = "1970-01-01"))
  q <- lt$mon %/% 3; kept <- q != 1
  med <- tapply(d$NO3[kept], paste(lt$year[kept], q[kept]), median)
  cat("seasons used", g, "n", length(med), "median", sprintf("%.6f", median(med)),
      "all values", sprintf("%.6f", median(c(med, d$NO3[!kept]))), "\n")
}
