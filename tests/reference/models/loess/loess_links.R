# The LOESS command with a link other than identity: the response is
# transformed (logistic: ln(t) with t = y / (1 - y), 1 - y at least 1e-4
# and t within 1e-4..9999; logarithmic: ln(max(y, 1e-4)); inverse: 1 / y),
# the surface is fitted to it as loess does, and predictions are turned back
# by the inverse link. Dialog defaults otherwise: linear, symmetric family
# (the engine's four robustness updates = loess's iterations = 5),
# interpolated, normalised.
#  - log and inverse links: airquality Ozone on Temp and Wind, span 30 %
#    (the command's airquality.csv);
#  - logistic link: esoph's share of cases among cases and controls on the
#    age and alcohol groups (numbers 1..6 and 1..4), span 75 %.
# Writes links_fitted.csv (fitted values on the link scale in row order,
# case 1 log, 2 inverse, 3 logistic) and links_predicted.csv (predictions
# on the response scale at a few points, same case numbers).
# Run: Rscript loess_links.R <output folder>
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
aq <- na.omit(airquality)[, c("Ozone", "Solar.R", "Wind", "Temp")]
es <- data.frame(share = esoph$ncases / (esoph$ncases + esoph$ncontrols), age = as.integer(esoph$agegp),
                 alc = as.integer(esoph$alcgp))
write.csv(es, file.path(out, "esoph_shares.csv"), row.names = FALSE, quote = FALSE)
logit <- function(y) log(pmin(pmax(y / pmax(1 - y, 1e-4), 1e-4), 9999))
ctl <- loess.control(surface = "interpolate", statistics = "approximate", trace.hat = "exact", cell = 0.2,
                     iterations = 5)
fit <- function(z, x1, x2, span) loess(z ~ x1 + x2, span = span, degree = 1, family = "symmetric", control = ctl)
f <- function(v) sprintf("%.17g", v)
lg <- fit(log(pmax(aq$Ozone, 1e-4)), aq$Temp, aq$Wind, 0.3)
inv <- fit(1 / aq$Ozone, aq$Temp, aq$Wind, 0.3)
lo <- fit(logit(es$share), es$age, es$alc, 0.75)
write.csv(data.frame(case = rep(1:3, c(nrow(aq), nrow(aq), nrow(es))),
                     value = f(c(fitted(lg), fitted(inv), fitted(lo)))),
          file.path(out, "links_fitted.csv"), row.names = FALSE, quote = FALSE)
aqAt <- data.frame(x1 = c(70, 85, 62), x2 = c(9, 5, 14))
esAt <- data.frame(x1 = c(2.5, 4, 5), x2 = c(1.5, 3, 2))
inverse <- function(e) ifelse(e < 1e-4, 10000, 1 / e)
write.csv(data.frame(case = rep(1:3, each = 3), x1 = c(aqAt$x1, aqAt$x1, esAt$x1), x2 = c(aqAt$x2, aqAt$x2, esAt$x2),
                     value = f(c(exp(predict(lg, aqAt)), inverse(predict(inv, aqAt)), plogis(predict(lo, esAt))))),
          file.path(out, "links_predicted.csv"), row.names = FALSE, quote = FALSE)
