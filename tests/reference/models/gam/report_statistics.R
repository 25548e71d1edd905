# Fit statistics of the report for families other than the normal one:
# the Pearson chi-square over the residual df of a gamma model (R's
# dispersion estimate of summary.glm) and the likelihood-ratio chi-square
# of a binomial model against the constant alone (null minus residual
# deviance, df = terms, upper-tail P). Linear terms only, so glm fits the
# same model.
# Writes tests/data/models/gam/report_statistics.csv.
# Run: Rscript report_statistics.R
out <- "../../../data/models/gam"
ctl <- glm.control(epsilon = 1e-12, maxit = 100)
mt <- read.csv(file.path(out, "fit_gamma_data.csv"))
g <- glm(mpg ~ hp + wt, family = Gamma(link = "inverse"), data = mt, control = ctl)
pearson <- sum(residuals(g, "pearson")^2) / g$df.residual
inf <- read.csv(file.path(out, "fit_glm_binom_data.csv"))
b <- glm(case ~ age + parity, family = binomial, data = inf, control = ctl)
lr <- b$null.deviance - b$deviance
write.csv(data.frame(gamma_pearson = sprintf("%.15g", pearson), binom_chi2 = sprintf("%.15g", lr),
                     binom_p = sprintf("%.15g", pchisq(lr, 2, lower.tail = FALSE))),
          file.path(out, "report_statistics.csv"), row.names = FALSE, quote = FALSE)
