# Expected values of the seasonally adjusted trend test on the Nottingham
# temperatures (tests/data/trend/series_nottem.csv, dates as days since
# 1899-12-30), season year starting in July:
#  - the seasonal date of every value;
#  - with a linear seasonal curve: lm of the value on the seasonal date,
#    the deseasonalised values (mean + value - fitted), lm of those on the
#    date, its slope, SE, P and the two one-sided confidences (pt) against
#    bounds of 0.1% and -0.1% per year of the mean;
#  - with the GAM curve of 7 df: the seasonal curve at every seasonal date,
#    from gam with the spar the program's df search gives (as in
#    tests/reference/models/gam/services.R).
# Run: Rscript seasonal_adjustment.R
suppressMessages(library(gam))
d <- read.csv("../../data/trend/series_nottem.csv")
first <- 7
day <- as.Date(d$t, origin = "1899-12-30")
m <- as.integer(format(day, "%m")); dd <- as.integer(format(day, "%d"))
dd[m == 2 & dd == 29] <- 28
sdate <- as.numeric(as.Date(sprintf("%d-%02d-%02d", ifelse(m < first, 1901, 1900), m, dd)) -
                    as.Date("1899-12-30"))
seas <- lm(d$x ~ sdate)
adj <- mean(d$x) + d$x - fitted(seas)
tr <- summary(lm(adj ~ d$t))
slope <- tr$coefficients[2, 1]; se <- tr$coefficients[2, 2]; p <- tr$coefficients[2, 4]
df <- tr$df[2]
mn <- mean(adj)
upper <- 0.1 * mn / 100 / 365.25; lower <- -0.1 * mn / 100 / 365.25
conf <- function(t) (sign(t) * (0.5 - 2 * pt(-abs(t), df) / 2) + 0.5) * 100
cl <- conf((slope - lower) / se); cu <- conf((slope - upper) / se)

ctl <- gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40)
sp <- smooth.spline(sdate, d$x, df = (7 + 0.5) / 1.25 + 1, all.knots = FALSE,
                    control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
g <- gam(x ~ s(sdate, spar = sp), data = data.frame(x = d$x, sdate = sdate), control = ctl)

f <- function(v) sprintf("%.17g", v)
write.csv(data.frame(sdate = sdate, adjusted = f(adj), gam = f(fitted(g))),
          "../../data/trend/seasonal_nottem_r.csv", row.names = FALSE, quote = FALSE)
write.csv(data.frame(slope = f(slope), se = f(se), p = f(p), df = df, mean = f(mn), cl = f(cl), cu = f(cu),
                     phe = f(min(cl / 100, (100 - cu) / 100)), phi = f(max(cu / 100, (100 - cl) / 100))),
          "../../data/trend/seasonal_nottem_r_scalars.csv", row.names = FALSE, quote = FALSE)
