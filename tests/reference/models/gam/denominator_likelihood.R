# The report of a binomial GAM whose response is a count out of a
# denominator column, against R's glm: esoph's cases out of cases +
# controls on the age and alcohol groups as numbers (linear terms, so the
# fit is glm's). The log-likelihood is R's, binomial coefficients included
# (logLik, AIC); "Chi2" is the likelihood ratio against the constant
# (null deviance - deviance); the Pearson chi-square is that of the counts.
# With the overdispersion estimated from the Pearson chi-square the
# standard errors are quasibinomial's.
# Two cases: the counts as they are, and the same counts weighted 1, 2, 3,
# 1, ... with one more row whose count is blank (it takes no part); the
# column "weighted" tells them apart.
# Writes tests/data/models/gam_command/esoph_weighted.csv and
# denominator_likelihood_r.csv.
# Run from the repository root: Rscript tests/reference/models/gam/denominator_likelihood.R
out <- "tests/data/models/gam_command"
es <- read.csv(file.path(out, "esoph_counts.csv"))
ew <- es
ew$w <- rep_len(1:3, nrow(ew))
ew <- rbind(ew, data.frame(cases = NA, total = 20, age = 3, alc = 2, w = 2))
write.csv(ew, file.path(out, "esoph_weighted.csv"), row.names = FALSE, quote = FALSE, na = "")
f <- function(v) sprintf("%.15g", v)
row <- function(name, data, w) {
  ctl <- glm.control(epsilon = 1e-14, maxit = 100)
  g <- glm(cbind(cases, total - cases) ~ age + alc, family = binomial, data = data, weights = w, control = ctl)
  q <- glm(cbind(cases, total - cases) ~ age + alc, family = quasibinomial, data = data, weights = w, control = ctl)
  p <- fitted(g); ok <- !is.na(data$cases); n <- data$total[ok]; y <- data$cases[ok]; ww <- w[ok]
  se <- summary(g)$coefficients[, 2]; qse <- summary(q)$coefficients[, 2]
  data.frame(weighted = as.integer(name == "weighted"), deviance = f(deviance(g)), null_deviance = f(g$null.deviance),
             minus2loglik = f(-2 * logLik(g)), aic = f(AIC(g)),
             minus2loglik_no_coefficients = f(-2 * sum(ww * (y * log(p) + (n - y) * log(1 - p)))),
             pearson = f(sum(residuals(g, type = "pearson")^2)), df_residual = f(g$df.residual),
             quasi_dispersion = f(summary(q)$dispersion),
             se_constant = f(se[["(Intercept)"]]), se_age = f(se[["age"]]), se_alc = f(se[["alc"]]),
             quasi_se_constant = f(qse[["(Intercept)"]]), quasi_se_age = f(qse[["age"]]),
             quasi_se_alc = f(qse[["alc"]]))
}
write.csv(rbind(row("plain", es, rep(1, nrow(es))), row("weighted", ew, ew$w)),
          file.path(out, "denominator_likelihood_r.csv"), row.names = FALSE, quote = FALSE)
