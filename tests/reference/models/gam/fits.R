# Expected values of whole additive-model fits: R's gam package, glm for
# linear-only models and survival's coxph (Breslow ties) for the Cox
# family. Both sides run with tight thresholds (1e-9) so that they reach the
# same fixed point.
#
# The program searches a smooth term's spar once, on the first
# local-scoring iteration's working weights, so that the smoother's df
# matches (DF + 0.5) / 1.25 (DF the asked df), and keeps it. The gam
# package's own df search stops at a slightly different spar (its df agrees
# with smooth.spline's only to about 1e-3), so the reference takes the spar
# from smooth.spline at the program's search settings with those first
# weights (Gaussian: the prior weights; binomial/logit: constant; Poisson/
# log: the start means y, 0.167 for y = 0; gamma/inverse: y^2) and hands it
# to gam's s(x, spar = ).
#
# Writes tests/data/models/gam/fit_<case>_data.csv (the model's variables
# in the model's order), fit_<case>_fitted.csv and fit_<case>_summary.csv
# (deviance, null deviance, the smooth term's df on the program's scale
# ((nl.df + 1) * 1.25 - 0.5, or 1 without a smooth term), then the
# coefficients in the program's column order: terms in variable order,
# constant last).
# Run: Rscript fits.R
suppressMessages({library(gam); library(survival)})
out <- "../../../data/models/gam"
ctl <- gam.control(epsilon = 1e-9, bf.epsilon = 1e-9, maxit = 100, bf.maxit = 100)
m <- function(df) (df + 0.5) / 1.25
spar_of <- function(x, y, w, df)
  smooth.spline(x, y, w = w, df = m(df) + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
write_case <- function(name, data, fitted, dev, null, coefs, termdf = 1) {
  write.csv(data, file.path(out, paste0("fit_", name, "_data.csv")), row.names = FALSE, quote = FALSE)
  write.csv(data.frame(fitted = sprintf("%.15g", fitted)), file.path(out, paste0("fit_", name, "_fitted.csv")),
            row.names = FALSE, quote = FALSE)
  write.csv(data.frame(value = sprintf("%.15g", c(dev, null, termdf, coefs))),
            file.path(out, paste0("fit_", name, "_summary.csv")), row.names = FALSE, quote = FALSE)
}
reorder <- function(cf) c(cf[-1], cf[1])  # constant last

# Gaussian / identity: ozone on a smooth of temperature, wind, month factor.
aq <- na.omit(airquality[, c("Ozone", "Temp", "Wind", "Month")])
sp <- spar_of(aq$Temp, aq$Ozone, rep(1, nrow(aq)), 4)
f <- gam(Ozone ~ s(Temp, spar = sp) + Wind + factor(Month), data = aq, control = ctl)
tdf <- function(f) (f$nl.df + 1) * 1.25 - 0.5
write_case("gauss", aq, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))

# Binomial / logit: infertility case status on a smooth of age and parity.
inf <- infert[, c("case", "age", "parity")]
sp <- spar_of(inf$age, inf$case, rep(1, nrow(inf)), 3)
f <- gam(case ~ s(age, spar = sp) + parity, family = binomial, data = inf, control = ctl)
stopifnot(min(fitted(f)) > 0.02, max(fitted(f)) < 0.98)
write_case("binom", inf, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))

# Poisson / log: stations reporting an earthquake on a smooth of magnitude and depth.
qk <- quakes[, c("stations", "mag", "depth")]
sp <- spar_of(qk$mag, qk$stations, ifelse(qk$stations == 0, 0.167, qk$stations), 4)
f <- gam(stations ~ s(mag, spar = sp) + depth, family = poisson, data = qk, control = ctl)
write_case("poiss", qk, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))

# Gamma / inverse: fuel consumption on a smooth of horsepower and weight.
mt <- mtcars[, c("mpg", "hp", "wt")]
sp <- spar_of(mt$hp, mt$mpg, mt$mpg^2, 3)
f <- gam(mpg ~ s(hp, spar = sp) + wt, family = Gamma(link = "inverse"), data = mt, control = ctl)
write_case("gamma", mt, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))

# Linear terms only: glm. Poisson with two factors; binomial with two linear terms.
wb <- data.frame(breaks = warpbreaks$breaks, wool = as.integer(warpbreaks$wool),
                 tension = as.integer(warpbreaks$tension))
g <- glm(breaks ~ factor(wool) + factor(tension), family = poisson, data = wb,
         control = glm.control(epsilon = 1e-12, maxit = 100))
write_case("glm_poiss", wb, fitted(g), g$deviance, g$null.deviance, reorder(coef(g)))
g <- glm(case ~ age + parity, family = binomial, data = inf, control = glm.control(epsilon = 1e-12, maxit = 100))
write_case("glm_binom", inf, fitted(g), g$deviance, g$null.deviance, reorder(coef(g)))

# Cox proportional hazards with linear terms (Breslow ties): lung cancer survival.
ln <- data.frame(time = lung$time, status = lung$status - 1, age = lung$age, sex = lung$sex)
c1 <- coxph(Surv(time, status) ~ age + sex, data = ln, ties = "breslow",
            control = coxph.control(eps = 1e-12, toler.chol = 1e-13, iter.max = 100))
write_case("cox", ln, rep(0, nrow(ln)), -2 * c1$loglik[2], -2 * c1$loglik[1], coef(c1))

# Smooths of predictors above the engine's missing-value code 9999, which
# is missing only where a value equals it. Nile flow on its date as a day
# number (days since 30 December 1899, 1 July of 1871..1970: -10410 to
# 25750); a response on a flow-like predictor reaching 25,000; the same
# predictor moved above 1,000,000.
day <- as.numeric(as.Date(sprintf("%d-07-01", 1871:1970)) - as.Date("1899-12-30"))
nd <- data.frame(flow = as.numeric(Nile), day = day)
sp <- spar_of(nd$day, nd$flow, rep(1, nrow(nd)), 4)
f <- gam(flow ~ s(day, spar = sp), data = nd, control = ctl)
write_case("dates", nd, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))
set.seed(46)
q <- seq(250, 25000, by = 250)
ld <- data.frame(load = round(3 + 2 * log(q) + 4 * sin(q / 4000) + rnorm(length(q), 0, 0.8), 3), q = q)
sp <- spar_of(ld$q, ld$load, rep(1, nrow(ld)), 4)
f <- gam(load ~ s(q, spar = sp), data = ld, control = ctl)
write_case("upto25000", ld, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))
ld$q <- ld$q + 3e6
sp <- spar_of(ld$q, ld$load, rep(1, nrow(ld)), 4)
f <- gam(load ~ s(q, spar = sp), data = ld, control = ctl)
write_case("above1e6", ld, fitted(f), f$deviance, f$null.deviance, reorder(coef(f)), tdf(f))
