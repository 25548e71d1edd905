# Binomial fits in which every trial is of one class (GamReportTest's
# EveryTrialOfOneClassHasNoFNorRSquaredNorStandardErrors): x 1-10 with n
# trials 5-14, every one a success, every one a failure, and 0/1 data all
# 1. glm's null deviance is 0, so neither r squared (1 - dev / null) nor the
# F ratio exists, and its estimates run off (a standard error of thousands,
# the fitted means at 1 or 0): the program prints "*" for them.
# Run: Rscript tests/reference/models/gam/one_class.R
x <- 1:10; n <- x + 4
fits <- list(successes = glm(cbind(n, 0 * n) ~ x, family = binomial),
             failures = glm(cbind(0 * n, n) ~ x, family = binomial),
             ones = suppressWarnings(glm(rep(1, 10) ~ x, family = binomial)))
for (name in names(fits)) {
  f <- fits[[name]]
  stopifnot(f$null.deviance == 0, f$deviance < 1e-6, summary(f)$coefficients[1, 2] > 1e3)
  cat(sprintf("%s: null deviance %g, deviance %.3g, SE of the constant %.4g\n", name, f$null.deviance, f$deviance,
              summary(f)$coefficients[1, 2]))
}
