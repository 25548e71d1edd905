# Maximum-likelihood fits whose fitted means come close to the edges of
# their range (binomial means beyond 0.01 / 0.99, Poisson means below
# 1e-4), without separation: R's glm at a tight threshold.
#  - mtcars: transmission (am) on weight, and on weight and horsepower;
#  - counts rising a hundredfold per step (Poisson, log link).
# Writes tests/data/models/gam/mle_<case>_data.csv (the model's variables in
# the model's order) and mle_<case>_r.csv: per coefficient in the program's
# column order (terms in variable order, constant last) its estimate and
# standard error, beside the deviance and log-likelihood of the fit.
# Run: Rscript extreme_means.R
out <- "../../../data/models/gam"
f <- function(v) sprintf("%.15g", v)
write_case <- function(name, data, g) {
  write.csv(data, file.path(out, paste0("mle_", name, "_data.csv")), row.names = FALSE, quote = FALSE)
  cf <- summary(g)$coefficients
  cf <- cf[c(2:nrow(cf), 1), , drop = FALSE]
  ll <- as.numeric(logLik(g))
  write.csv(data.frame(deviance = f(g$deviance), loglik = f(ll),
                       estimate = f(cf[, 1]), se = f(cf[, 2])),
            file.path(out, paste0("mle_", name, "_r.csv")), row.names = FALSE, quote = FALSE)
  cat(name, ": fitted means", format(range(fitted(g))), "converged", g$converged, "\n")
}
ctl <- glm.control(epsilon = 1e-12, maxit = 100)
mt <- mtcars[, c("am", "wt", "hp")]
write_case("am_wt", mt[, c("am", "wt")], glm(am ~ wt, binomial, mt, control = ctl))
write_case("am_wt_hp", mt, glm(am ~ wt + hp, binomial, mt, control = ctl))
counts <- data.frame(y = c(0, 0, 0, 0, 0, 1, 0, 2, 14, 96, 1020), x = 0:10)
write_case("counts", counts, glm(y ~ x, poisson, counts, control = ctl))
