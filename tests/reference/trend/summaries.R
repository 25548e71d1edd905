# Expected values of the Kruskal-Wallis, false-discovery-rate, equivalence,
# descriptive-statistics and autocorrelation engines, from R.
# Run from this folder: Rscript summaries.R
out <- "../../data/trend"
w <- function(df, name) write.csv(df, file.path(out, name), row.names = FALSE, quote = FALSE, na = "nan")

# Kruskal-Wallis: ozone by month (airquality, NA dropped), and constructed
# ties across three groups.
aq <- airquality[!is.na(airquality$Ozone), ]
kw1 <- kruskal.test(Ozone ~ Month, data = aq)
g <- c(1, 1, 1, 2, 2, 2, 2, 3, 3, 3)
v <- c(2, 3, 3, 3, 5, 5, 1, 7, 7, 3)
kw2 <- kruskal.test(v, g)
w(data.frame(value = aq$Ozone, group = aq$Month - 5), "kw_ozone.csv")
w(data.frame(case = 1:2, H = c(kw1$statistic, kw2$statistic), df = c(kw1$parameter, kw2$parameter),
             p = c(kw1$p.value, kw2$p.value)), "kw_r.csv")

# Benjamini-Hochberg on the p-values of the Kruskal-Wallis tests of every
# airquality variable by month, and on a constructed set with ties.
p1 <- sapply(c("Ozone", "Solar.R", "Wind", "Temp"), function(v) kruskal.test(airquality[[v]], airquality$Month)$p.value)
p2 <- c(0.01, 0.04, 0.03, 0.2, 0.03, 0.5, 0.0001, 0.049)
w(data.frame(set = c(rep(1, length(p1)), rep(2, length(p2))), p = c(p1, p2),
             adjusted = c(p.adjust(p1, "BH"), p.adjust(p2, "BH"))), "fdr_r.csv")

# Equivalence: Student t tests of equal-sized samples, independent (pooled
# variance) and paired; the two one-sided tests come from statsmodels
# (equivalence.py).
sets <- list(
  nile = list(a = as.numeric(Nile)[1:30], b = as.numeric(Nile)[71:100]),
  sleep = list(a = sleep$extra[1:10], b = sleep$extra[11:20]),
  temp = list(a = airquality$Temp[airquality$Month == 6], b = airquality$Temp[airquality$Month == 9]))
eq <- data.frame()
for (name in names(sets)) {
  a <- sets[[name]]$a; b <- sets[[name]]$b
  ti <- t.test(b, a, var.equal = TRUE)
  tp <- t.test(a, b, paired = TRUE)
  eq <- rbind(eq, data.frame(t_ind = unname(ti$statistic), df_ind = unname(ti$parameter), p_ind = ti$p.value,
                             t_pair = unname(tp$statistic), df_pair = unname(tp$parameter), p_pair = tp$p.value,
                             sd_a = sd(a), sd_b = sd(b), mean_a = mean(a), mean_b = mean(b)))
  w(data.frame(a = a, b = b), sprintf("eq_%s.csv", name))
}
w(eq, "eq_r.csv")
writeLines(names(sets), file.path(out, "eq_ids.txt"))

# Descriptive statistics of the Nile flows, whole and by decade, with
# standard deviation, quantiles of type 7 and the lag-1 autocorrelation;
# large values with a small spread check the sum of squares.
stat <- function(x) {
  data.frame(n = length(x), mean = mean(x), median = median(x), sd = if (length(x) > 1) sd(x) else 0,
             lag1 = if (length(x) > 1 && var(x) > 0) acf(x, lag.max = 1, plot = FALSE)$acf[2] else 0,
             min = min(x), max = max(x), p25 = unname(quantile(x, 0.25, type = 7)),
             p75 = unname(quantile(x, 0.75, type = 7)))
}
nile <- as.numeric(Nile)
big <- 1e9 + c(0.1, 0.3, 0.2, 0.4, 0.25)
st <- rbind(stat(nile), do.call(rbind, lapply(0:9, function(d) stat(nile[(d * 10 + 1):(d * 10 + 10)]))), stat(big))
w(st, "stats_r.csv")
w(data.frame(x = big), "stats_big.csv")

# Autocorrelation of the Nile flows at every lag.
a <- acf(nile, lag.max = length(nile) - 1, plot = FALSE)$acf[-1]
w(data.frame(lag = seq_along(a), acf = a), "acf_nile_r.csv")
