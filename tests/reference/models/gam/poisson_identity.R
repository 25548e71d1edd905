# Poisson fits with the identity link (GamReportTest's
# PoissonIdentityLinkHalvesStepsBackIntoTheRange).
# poisson_identity_fits.csv: counts with two zeros that glm fits (every
# fitted mean above 0); its coefficients go to poisson_identity_r.csv.
# poisson_identity_fails.csv: counts whose first iteration from glm's own
# start takes a mean to 0 or below, where glm stops ("no valid set of
# coefficients has been found"); from a start inside the range (the mean
# count, slopes 0) it halves that step back into the range and fits:
# poisson_identity_fails_r.csv.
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
g <- suppressWarnings(glm(y ~ x1 + x2, family = poisson(link = "identity"), data = fails,
                          start = c(mean(fails$y), 0, 0), control = glm.control(epsilon = 1e-14, maxit = 100)))
stopifnot(g$converged, !g$boundary, min(fitted(g)) > 0.8)
write.csv(data.frame(constant = sprintf("%.15g", coef(g)[[1]]), x1 = sprintf("%.15g", coef(g)[[2]]),
                     x2 = sprintf("%.15g", coef(g)[[3]]), deviance = sprintf("%.15g", deviance(g))),
          file.path(dir, "poisson_identity_fails_r.csv"), row.names = FALSE, quote = FALSE)
# poisson_identity_rising.csv: counts rising from 0 with two zeros (x 0-29)
# whose fit lies inside the range (smallest mean 0.4287) but whose
# iterations leave it: glm from its own start stops at once ("no valid set
# of coefficients"), from start (1, 0.3) it halves the step back into the
# range and fits; its coefficients and deviance to poisson_identity_rising_r.csv.
x <- 0:29; set.seed(5); rising <- data.frame(y = rpois(30, 0.4 + 0.35 * x), x)
stopifnot(sum(rising$y == 0) == 2, inherits(try(suppressWarnings(
  glm(y ~ x, family = poisson(link = "identity"), data = rising)), silent = TRUE), "try-error"))
r <- glm(y ~ x, family = poisson(link = "identity"), data = rising, start = c(1, 0.3),
         control = glm.control(epsilon = 1e-14, maxit = 100))
stopifnot(r$converged, min(fitted(r)) > 0.4)
write.csv(rising, file.path(dir, "poisson_identity_rising.csv"), row.names = FALSE, quote = FALSE)
write.csv(data.frame(constant = sprintf("%.15g", coef(r)[[1]]), x = sprintf("%.15g", coef(r)[[2]]),
                     deviance = sprintf("%.15g", deviance(r))),
          file.path(dir, "poisson_identity_rising_r.csv"), row.names = FALSE, quote = FALSE)
print(coef(r), digits = 10); print(deviance(r), digits = 12)
# A fit at the range's edge: x 0-9, y five zeros then rising. The line
# through the counts would take the first means below 0; glm from start
# (1, 0.5) halves its steps back into the range until it converges at the
# edge ("algorithm stopped at boundary value"): a constant of 1e-23 and
# slope 0.5556338455 (poisson_identity_edge_r.csv).
edge <- suppressWarnings(glm(y ~ x, family = poisson(link = "identity"), start = c(1, 0.5),
                             data = data.frame(x = 0:9, y = c(0, 0, 0, 0, 0, 1, 3, 5, 7, 9)),
                             control = glm.control(epsilon = 1e-14, maxit = 100)))
stopifnot(edge$converged, edge$boundary, coef(edge)[[1]] < 1e-10)
write.csv(data.frame(constant = sprintf("%.15g", coef(edge)[[1]]), x = sprintf("%.15g", coef(edge)[[2]]),
                     deviance = sprintf("%.15g", deviance(edge))),
          file.path(dir, "poisson_identity_edge_r.csv"), row.names = FALSE, quote = FALSE)
