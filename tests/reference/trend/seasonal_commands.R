# Fixtures and expected values of the seasonally adjusted commands run end
# to end through the main window (tests/analyses/trend/SeasonalCommandsTest.cpp).
#  - nottem_sites.csv: the Nottingham temperatures with their dates written
#    d/mm/yyyy, the first 120 months as site "A", the last 120 as site "B";
#  - sites_r.csv: the equivalence test of the two sites after removing the
#    seasonal GAM curve of all 240 values (first month July): the curve is
#    the one of seasonal_adjustment.R (gam with the spar of the program's df
#    search, column gam of seasonal_nottem_r.csv), the adjusted values are
#    mean + value - curve; Student's t test with equal variances (t.test)
#    and the two one-sided tests against -1 and 1 degree (the same as
#    statsmodels' ttost_ind): t, df, P, the means and the TOST P.
# Run: Rscript seasonal_commands.R (after seasonal_adjustment.R)
d <- read.csv("../../data/trend/series_nottem.csv")
day <- as.Date(d$t, origin = "1899-12-30")
site <- rep(c("A", "B"), each = 120)
write.csv(data.frame(Date = format(day, "%d/%m/%Y"), Site = site, Temp = d$x),
          "../../data/trend/seasonal/nottem_sites.csv", row.names = FALSE, quote = FALSE)

r <- read.csv("../../data/trend/seasonal_nottem_r.csv")
adj <- mean(d$x) + d$x - r$gam
a <- adj[site == "A"]; b <- adj[site == "B"]
tt <- t.test(a, b, var.equal = TRUE)
lo <- t.test(a, b, var.equal = TRUE, mu = -1, alternative = "greater")$p.value
hi <- t.test(a, b, var.equal = TRUE, mu = 1, alternative = "less")$p.value
f <- function(v) sprintf("%.17g", v)
write.csv(data.frame(t = f(tt$statistic), df = tt$parameter, p = f(tt$p.value), mean_a = f(mean(a)),
                     mean_b = f(mean(b)), sd_a = f(sd(a)), sd_b = f(sd(b)), tost = f(max(lo, hi))),
          "../../data/trend/seasonal/sites_r.csv", row.names = FALSE, quote = FALSE)

#  - three_sites.csv: 36 months each of sites A, B and C, with a row of site
#    "a" after A's (the same name as A but for letter case, so it joins A and
#    the group "a" gets no rows) and a row without a temperature at the end
#    (a missing value).
k <- 1:108
three <- data.frame(Date = format(day[k], "%d/%m/%Y"), Site = rep(c("A", "B", "C"), each = 36), Temp = d$x[k])
three <- rbind(three[1:36, ], data.frame(Date = "15/06/1930", Site = "a", Temp = "50"), three[37:108, ],
               data.frame(Date = "15/07/1930", Site = "B", Temp = ""))
write.csv(three, "../../data/trend/seasonal/three_sites.csv", row.names = FALSE, quote = FALSE)

# The linear seasonal curve the graph options copy into the log
# (options_equivalence_twice.log: "Linear Regression Temp = -0.026967 * +
# 58.882560", 10.928590% explained): lm of the values on the seasonal dates.
r2 <- lm(d$x ~ r$sdate)
print(coef(r2), digits = 10)
print(summary(r2)$r.squared * 100, digits = 10)

#  - date_split_r.csv: the same adjusted values split at a date instead of
#    by site (Analysis > Equivalence tests > Seasonally adjusted independent
#    with the Date column defining the sets, split at 30/06/1925): the
#    values dated on or before it against the later ones, t.test with equal
#    variances and the TOST P against -1 and 1.
split <- as.Date("1925-06-30")
a <- adj[day <= split]; b <- adj[day > split]
tt <- t.test(a, b, var.equal = TRUE)
lo <- t.test(a, b, var.equal = TRUE, mu = -1, alternative = "greater")$p.value
hi <- t.test(a, b, var.equal = TRUE, mu = 1, alternative = "less")$p.value
write.csv(data.frame(n_a = length(a), n_b = length(b), t = f(tt$statistic), df = tt$parameter, p = f(tt$p.value),
                     mean_a = f(mean(a)), mean_b = f(mean(b)), sd_a = f(sd(a)), sd_b = f(sd(b)), tost = f(max(lo, hi))),
          "../../data/trend/seasonal/date_split_r.csv", row.names = FALSE, quote = FALSE)
