# Poisson fits with the identity link (GamReportTest's
# PoissonIdentityLinkStartsInsideTheRangeAndSaysWhenAMeanLeavesIt).
# poisson_identity_fits.csv: counts with two zeros that glm fits (every
# fitted mean above 0); its coefficients go to poisson_identity_r.csv.
# poisson_identity_fails.csv: counts whose fit takes a mean to 0 or below,
# where glm stops ("no valid set of coefficients has been found").
# Run: Rscript tests/reference/models/gam/poisson_identity.R
dir <- file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))),
                 "../../../data/models/gam")
counts <- function(seed) { set.seed(seed)
  x1 <- round(runif(30, 0, 10), 1); x2 <- round(runif(30, 0, 5), 1)
  data.frame(y = rpois(30, 0.5 + 0.6 * x1 + 0.4 * x2), x1, x2) }
fits <- counts(36); fails <- counts(3)
f <- glm(y ~ x1 + x2, family = poisson(link = "identity"), data = fits, control = glm.control(epsilon = 1e-12))
stopifnot(sum(fits$y == 0) == 2, min(fitted(f)) > 0)
stopifnot(inherits(try(suppressWarnings(glm(y ~ x1 + x2, family = poisson(link = "identity"), data = fails)),
                       silent = TRUE), "try-error"))
write.csv(fits, file.path(dir, "poisson_identity_fits.csv"), row.names = FALSE, quote = FALSE)
write.csv(fails, file.path(dir, "poisson_identity_fails.csv"), row.names = FALSE, quote = FALSE)
write.csv(data.frame(constant = coef(f)[[1]], x1 = coef(f)[[2]], x2 = coef(f)[[3]], deviance = deviance(f)),
          file.path(dir, "poisson_identity_r.csv"), row.names = FALSE, quote = FALSE)
print(coef(f)); print(deviance(f))
