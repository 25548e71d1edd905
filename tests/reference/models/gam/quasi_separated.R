# Quasi-complete separation: twenty 0s at x from -3 to -0.1, twenty 1s at x
# from 0.1 to 3, and at x = 0 one 0 and one 1. The estimates do not exist:
# R's glm warns that fitted probabilities of 0 or 1 occurred, the tied pair
# keeps means of 0.5 and the deviance falls to theirs, 4 log 2.
#  - quasi: y on x;
#  - quasi_two: y on x and a second predictor z, the tied pair sharing z too;
#  - overlap: the tie undone, a 1 at x = -0.05 and a 0 at x = 0.05, so the
#    classes overlap and the estimates exist;
#  - extra_zero: the tie kept and a further 0 at x = 0.5 among the 1s, so the
#    estimates exist;
#  - site: y on x and a site factor (codes 1, 2, 3) whose third site has
#    only 0s, while x separates nothing: the third site's estimate does not
#    exist;
#  - denominator: counts y out of n, 0 for x = 1-3, 1 of 3 and 2 of 4 at
#    x = 4, all for x = 5-8: the shares at x = 4 stay inside, every other
#    mean goes to 0 or 1 (glm warns, its slope's standard error is 5e6);
#  - denominator_overlap: the same but 1 of 5 at x = 6, so the shares
#    between 0 and 1 lie at two x and the estimates exist.
# Writes tests/data/models/gam/quasi_<case>.csv (the model's variables in the
# model's order) and quasi_<case>_r.csv: per coefficient in the program's
# column order (terms in variable order, constant last) its estimate and
# standard error, beside the null and residual deviance, glm's convergence
# and whether it warned of fitted means of 0 or 1.
# Run: Rscript quasi_separated.R
out <- "../../../data/models/gam"
f <- function(v) sprintf("%.15g", v)
x0 <- seq(-3, -0.1, length.out = 20)
x1 <- seq(0.1, 3, length.out = 20)
write_case <- function(name, data, formula) {
  write.csv(data, file.path(out, paste0("quasi_", name, ".csv")), row.names = FALSE, quote = FALSE)
  warned <- FALSE
  g <- withCallingHandlers(glm(formula, binomial, data, control = glm.control(epsilon = 1e-12, maxit = 100)),
                           warning = function(w) { warned <<- TRUE; invokeRestart("muffleWarning") })
  cf <- summary(g)$coefficients
  cf <- cf[c(2:nrow(cf), 1), , drop = FALSE]
  write.csv(data.frame(estimate = f(cf[, 1]), se = f(cf[, 2]), null_deviance = f(g$null.deviance),
                       deviance = f(g$deviance), converged = as.integer(g$converged), warned = as.integer(warned)),
            file.path(out, paste0("quasi_", name, "_r.csv")), row.names = FALSE, quote = FALSE)
  cat(name, ": warned", warned, "converged", g$converged, "iterations", g$iter, "\n")
  print(cf, digits = 8)
}
d <- data.frame(y = c(rep(0, 20), 0, 1, rep(1, 20)), x = c(x0, 0, 0, x1))
write_case("quasi", d, y ~ x)
d2 <- d
d2$z <- round(cos(1:42 * 1.7), 3)
d2$z[22] <- d2$z[21]
write_case("quasi_two", d2, y ~ x + z)
o <- data.frame(y = c(rep(0, 20), 1, 0, rep(1, 20)), x = c(x0, -0.05, 0.05, x1))
write_case("overlap", o, y ~ x)
e <- data.frame(y = c(rep(0, 20), 0, 1, 0, rep(1, 20)), x = c(x0, 0, 0, 0.5, x1))
write_case("extra_zero", e, y ~ x)
x <- round(sin(1:30 * 2.3) * 2, 2)
site <- rep(1:3, each = 10)
ys <- c(0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, rep(0, 10))
write_case("site", data.frame(y = ys, x = x, site = site), y ~ x + factor(site))
counts <- data.frame(y = c(0, 0, 0, 1, 2, 2, 5, 3, 4), n = c(4, 3, 5, 3, 4, 2, 5, 3, 4), x = c(1:4, 4:8))
write_case("denominator", counts, cbind(y, n - y) ~ x)
counts$y[7] <- 1
write_case("denominator_overlap", counts, cbind(y, n - y) ~ x)
