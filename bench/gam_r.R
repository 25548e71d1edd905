# Times R's gam package on the data of GamBench (write them first with
# "GamBench --write-data <folder>"), with the program's df mapping
# (DF 4 -> df 3.6) and its default convergence settings.
# Run: Rscript bench/gam_r.R <folder>
suppressMessages(library(gam))
folder <- commandArgs(trailingOnly = TRUE)[1]
ctl <- gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40)
time_fit <- function(file, formula, family) {
  d <- read.csv(file.path(folder, file))
  gc(reset = TRUE)
  t <- system.time(for (k in 1:3) f <- gam(formula, family = family, data = d, control = ctl))
  cat(sprintf("%-22s %8.1f ms elapsed %8.1f ms CPU  peak R heap %6.1f MB\n", file, 1000 * t[["elapsed"]] / 3,
              1000 * (t[["user.self"]] + t[["sys.self"]]) / 3, sum(gc()[, 6])))
}
time_fit("gam_gauss_10000.csv", y ~ s(x1, df = 3.6) + s(x2, df = 3.6) + s(x3, df = 3.6) + factor(f), gaussian)
time_fit("gam_gauss_100000.csv", y ~ s(x1, df = 3.6) + s(x2, df = 3.6) + s(x3, df = 3.6) + factor(f), gaussian)
time_fit("gam_binom_10000.csv", y ~ s(x1, df = 3.6) + s(x2, df = 3.6), binomial)
