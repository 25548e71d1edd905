# Expected values of the Mann-Kendall engine from R's Kendall test.
# Run from this folder: Rscript mann_kendall.R   (then python3 sen_slopes.py)
# Writes the dated series and R's statistics to tests/data/trend.
out <- "../../data/trend"
day <- function(d) as.numeric(as.Date(d)) + 25569  # day 0 = 30 December 1899

series <- list()
# Annual flow of the Nile, dated 1 July.
series$nile <- data.frame(t = day(sprintf("%d-07-01", 1871:1970)), x = as.numeric(Nile))
# Monthly series dated the 15th.
monthly <- function(ts) {
  tt <- time(ts); y <- floor(tt + 1e-9); m <- round((tt - y) * 12) + 1
  data.frame(t = day(sprintf("%d-%02d-15", y, m)), x = as.numeric(ts))
}
series$co2 <- monthly(co2)
series$nottem <- monthly(nottem)
# Daily ozone of 1973 with the wind speed as covariate, complete days only.
aq <- airquality[complete.cases(airquality$Ozone, airquality$Wind), ]
series$ozone <- data.frame(t = day(sprintf("1973-%02d-%02d", aq$Month, aq$Day)), x = aq$Ozone, c = aq$Wind)
# Constructed ties: values rounded to few levels, on distinct days.
set.seed(11)
series$ties40 <- data.frame(t = day("2000-01-01") + sort(sample(0:400, 40)),
                            x = round(runif(40) * 4 + (1:40) / 20))
series$n11 <- data.frame(t = day("2001-01-01") + c(0, 3, 5, 9, 12, 20, 21, 30, 31, 40, 52),
                         x = c(3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5))
series$n10 <- series$n11[1:10, ]
series$n3 <- series$n11[c(1, 3, 5), ]
series$n2 <- series$n11[1:2, ]

ids <- names(series)
stats <- data.frame()
for (i in seq_along(ids)) {
  s <- series[[ids[i]]]
  n <- nrow(s)
  # Residuals of the covariate fits, for the adjusted statistics.
  if (!is.null(s$c)) {
    lin <- lm(x ~ c, data = s)
    s$rlin <- s$x - fitted(lin)
    loglog <- lm(log(x) ~ log(c), data = s)
    p <- exp(fitted(loglog))
    s$rlog <- s$x - p
    explained_lin <- summary(lin)$r.squared
    explained_log <- 1 - sum((s$x - p)^2) / sum((s$x - mean(s$x))^2)
  } else {
    explained_lin <- NA; explained_log <- NA
  }
  write.csv(s, file.path(out, sprintf("series_%s.csv", ids[i])), row.names = FALSE, quote = FALSE)
  kendall <- function(x) {
    # S and its tie-corrected variance as R's Kendall test computes them.
    S <- sum(sapply(1:(n - 1), function(a) sum(sign(x[(a + 1):n] - x[a]))))
    ties <- table(x); ties <- ties[ties > 1]
    v <- (n * (n - 1) * (2 * n + 5) - sum(ties * (ties - 1) * (2 * ties + 5))) / 18
    if (n > 10 && S != 0) {
      ct <- suppressWarnings(cor.test(s$t, x, method = "kendall", exact = FALSE, continuity = TRUE))
      z <- unname(ct$statistic); pv <- ct$p.value
    } else {
      z <- NA; pv <- NA
    }
    c(S = S, var = v, z = z, p = pv)
  }
  k <- if (n >= 3) kendall(s$x) else c(S = 0, var = NA, z = NA, p = NA)
  row <- data.frame(id = i, n = n, S = k[["S"]], var = k[["var"]], z = k[["z"]], p = k[["p"]],
                    median = median(s$x), explained_lin = explained_lin, explained_log = explained_log)
  for (r in c("rlin", "rlog")) {
    if (!is.null(s[[r]])) {
      kr <- kendall(s[[r]])
      row[[paste0(r, "_S")]] <- kr[["S"]]; row[[paste0(r, "_var")]] <- kr[["var"]]
      row[[paste0(r, "_z")]] <- kr[["z"]]; row[[paste0(r, "_p")]] <- kr[["p"]]
      row[[paste0(r, "_median")]] <- median(s[[r]]) + median(s$x)
    } else {
      for (f in c("_S", "_var", "_z", "_p", "_median")) row[[paste0(r, f)]] <- NA
    }
  }
  stats <- rbind(stats, row)
}
writeLines(ids, file.path(out, "series_ids.txt"))
write.csv(stats, file.path(out, "mk_r.csv"), row.names = FALSE, na = "nan", quote = FALSE)

# Exact one-sided probabilities P(S >= s) for 4 <= n <= 10 without ties, from
# R's exact Kendall test on a permutation with the wanted number of
# inversions.
exact <- data.frame()
for (n in 4:10) {
  M <- n * (n - 1) / 2
  for (inv in 0:M) {
    perm <- 1:n; left <- inv
    for (a in 1:n) {  # move larger values forward to make `inv` inversions
      k <- min(left, n - a)
      if (k > 0) { perm[a:(a + k)] <- perm[c(a + k, a:(a + k - 1))]; left <- left - k }
    }
    s <- M - 2 * inv
    if (s < 0) next
    p <- cor.test(1:n, perm, method = "kendall", exact = TRUE, alternative = "greater")$p.value
    exact <- rbind(exact, data.frame(n = n, s = s, p = p))
  }
}
write.csv(exact, file.path(out, "mk_exact_r.csv"), row.names = FALSE, quote = FALSE)
