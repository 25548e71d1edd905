# R's kruskal.test on the 200 tests of AnalysisCommandsBench, read from the
# file the benchmark writes to the temporary folder, with p.adjust BH.
# Run after the benchmark: Rscript bench/AnalysisCommandsPeer.R
f <- file.path(tempdir(), "quill_kw_bench_1m.csv")
f <- if (file.exists(f)) f else "/tmp/quill_kw_bench_1m.csv"
d <- read.csv(f)
t0 <- proc.time()
p <- c()
for (plant in unique(d$Plant)) for (v in paste0("V", 0:9)) {
  x <- d[d$Plant == plant, c(v, "Site")]
  x <- x[!is.na(x[[v]]), ]
  p <- c(p, kruskal.test(x[[v]], factor(x$Site))$p.value)
}
adj <- p.adjust(p, "BH")
cat("R kruskal.test, 200 tests:", (proc.time() - t0)[["elapsed"]], "s\n")

# The seasonal/annual statistics of AnalysisCommandsBench: n, mean, median,
# sd, min and max per group, year and month of five variables.
f <- file.path(tempdir(), "quill_stats_bench_50y20g.csv")
f <- if (file.exists(f)) f else "/tmp/quill_stats_bench_50y20g.csv"
s <- read.csv(f)
date <- as.Date(s$Date, "%d/%m/%Y")
key <- list(s$Site, format(date, "%Y"), format(date, "%m"))
t0 <- proc.time()
for (v in c("A", "B", "C", "D", "E"))
  for (fun in list(length, mean, median, sd, min, max)) r <- tapply(s[[v]], key, fun)
cat("R tapply by group, year and month, 5 variables:", (proc.time() - t0)[["elapsed"]], "s\n")

# One Kruskal-Wallis test of 1,000,000 values across 2,000 sites
# (BM_KruskalManySites): reading the file apart, then the test.
f <- file.path(tempdir(), "quill_kw_bench_2000_sites.csv")
f <- if (file.exists(f)) f else "/tmp/quill_kw_bench_2000_sites.csv"
t0 <- proc.time()
k <- read.csv(f)
cat("R read.csv, 1,000,000 rows:", (proc.time() - t0)[["elapsed"]], "s\n")
for (i in 1:3) {
  t0 <- proc.time()
  r <- kruskal.test(k$Value, factor(k$Site))
  cat("R kruskal.test, 1,000,000 values, 2,000 sites:", (proc.time() - t0)[["elapsed"]], "s  H", r$statistic, "\n")
}
