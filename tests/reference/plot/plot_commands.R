# Expected values of the plot commands' golden files
# (tests/data/plot/commands/*.log, *.dump) from tests/data/plot/commands/sites.csv.
# Run: Rscript tests/reference/plot/plot_commands.R
d <- read.csv(file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))),
                        "../../data/plot/commands/sites.csv"), stringsAsFactors = FALSE)
d$Date <- as.Date(d$Date, "%d/%m/%Y")
box <- function(x) { x <- x[!is.na(x)]; q <- quantile(x, c(.5, .25, .75), type = 7); c(q, min(x), max(x)) }
cat("Box plot by site (median, 25%, 75%, min, max); 'a' joins 'A' ignoring case\n")
site <- toupper(d$Site)
print(t(sapply(split(d$Value, site), box)))
cat("Box plot of all values\n"); print(box(d$Value))

cat("\nFour seasons from January, every value (table and Kruskal-Wallis)\n")
v <- d[!is.na(d$Value), ]
season <- factor((as.integer(format(v$Date, "%m")) - 1) %/% 3 + 1)
print(rbind(N = tapply(v$Value, season, length), Mean = tapply(v$Value, season, mean),
            sapply(split(v$Value, season), box)))
print(kruskal.test(v$Value, season))
cat("mean ranks\n"); print(tapply(rank(v$Value), season, mean))

cat("\nThe same with the second season left out: the test on the other three (2 df)\n")
keep <- season != 2
k <- kruskal.test(v$Value[keep], droplevels(season[keep]))
print(k)
print(tapply(rank(v$Value[keep]), droplevels(season[keep]), mean))

cat("\nAnnual from July by site: season years\n")
for (s in c("A", "B", "C", "a")) {
  w <- v[v$Site == s, ]
  m <- as.integer(format(w$Date, "%m")); y <- as.integer(format(w$Date, "%Y"))
  sy <- ifelse(m < 7, y - 1, y)
  cat("site", s, "\n")
  print(rbind(N = tapply(w$Value, sy, length), Mean = tapply(w$Value, sy, mean), sapply(split(w$Value, sy), box)))
}

cat("\nStandardised, detrended CuSum per site (Value, Flow), complete rows in date order\n")
cusum <- function(x, y) {
  y <- residuals(lm(y ~ x)) + mean(y)
  n <- length(y); q <- sum(diff(y)^2)
  z <- y - mean(y); if (q > 0) z <- z / sqrt(q / (2 * n - 2))
  cumsum(z)
}
# Site C has two complete rows: both lie on their line, so every value is 0.
for (s in c("A", "B", "C")) {
  w <- v[v$Site == s, ]; w <- w[order(w$Date), ]
  x <- as.numeric(w$Date)
  cat("site", s, "\n")
  print(cbind(Value = cusum(x, w$Value), Flow = cusum(x, w$Flow)), digits = 10)
}
