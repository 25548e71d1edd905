# R's peer of SeasonalBench: the seasonal GAM (gam's df 6 for the program's
# 7), its prediction at every seasonal date, and lm of the adjusted values
# on the date. Data: SeasonalBench --write-data /tmp/seasonal.csv
# Run: Rscript SeasonalPeer.R /tmp/seasonal.csv
suppressMessages(library(gam))
d <- read.csv(commandArgs(TRUE)[1])
t <- system.time(for (k in 1:3) {
  g <- gam(y ~ s(sdate, df = 6), data = d)
  f <- predict(g, newdata = d)
  a <- mean(d$y) + d$y - f
  s <- summary(lm(a ~ d$date))
})
cat(sprintf("R gam + predict + lm: %.1f ms per run\n", t[["elapsed"]] / 3 * 1000))
