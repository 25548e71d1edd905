# The AIC of additive models with linear terms only, so that glm fits the
# same models: R's AIC(), which for the normal and gamma families counts
# the scale as a parameter and takes the log-likelihood at its own estimate
# of it (normal: deviance / n; gamma: deviance / sum of the prior weights,
# not the dispersion that summary.glm prints), and -2 logLik(), which is
# the AIC less twice the parameters counted (the scale among them).
# Writes tests/data/models/gam/swiss.csv (the data) and aic.csv (one row
# per case below, in their order: the deviance, the AIC and -2 logLik).
# Run from the repository root: Rscript tests/reference/models/gam/aic.R
out <- "tests/data/models/gam"
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
write.csv(swiss, file.path(out, "swiss.csv"), row.names = FALSE, quote = FALSE)
mt <- read.csv(file.path(out, "fit_gamma_data.csv"))
inf <- read.csv(file.path(out, "fit_glm_binom_data.csv"))
wb <- read.csv(file.path(out, "fit_glm_poiss_data.csv"))
cases <- list(
  list("gauss_full", "gauss", "ident", swiss, Fertility ~ Agriculture + Examination + Education + Catholic + Infant.Mortality, gaussian()),
  list("gauss_without_examination", "gauss", "ident", swiss, Fertility ~ Agriculture + Education + Catholic + Infant.Mortality, gaussian()),
  list("gauss_agriculture", "gauss", "ident", swiss, Fertility ~ Agriculture, gaussian()),
  list("gamma_inverse", "gamma", "inver", mt, mpg ~ hp + wt, Gamma(link = "inverse")),
  list("gamma_log", "gamma", "logar", mt, mpg ~ hp + wt, Gamma(link = "log")),
  list("binom", "binom", "logit", inf, case ~ age + parity, binomial()),
  list("poiss_both", "poiss", "logar", wb, breaks ~ wool + tension, poisson()),
  list("poiss_tension", "poiss", "logar", wb, breaks ~ tension, poisson()))
rows <- do.call(rbind, lapply(cases, function(k) {
  f <- glm(k[[5]], family = k[[6]], data = k[[4]], control = ctl)
  data.frame(deviance = sprintf("%.15g", deviance(f)), aic = sprintf("%.15g", AIC(f)),
             minus2loglik = sprintf("%.15g", -2 * as.numeric(logLik(f))))
}))
# The normal models' AIC as lm gives it too.
stopifnot(abs(AIC(lm(Fertility ~ ., data = swiss)) - as.numeric(rows$aic[1])) < 1e-9)
write.csv(rows, file.path(out, "aic.csv"), row.names = FALSE, quote = FALSE)
