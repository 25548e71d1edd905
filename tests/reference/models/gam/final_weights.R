# Standard errors of fits that local scoring stops at the program's default
# threshold (a relative change of the deviance of 1e-5), where the means of
# the last two iterations still differ: glm's fits to convergence, and
# their unscaled covariance (X'WX)^-1 taken at the final fitted means.
#  - mtcars: engine shape (vs) on cylinders (binomial, logit link);
#  - mtcars: carburettors on horsepower (Poisson, log link);
#  - mtcars: miles per gallon on weight (gamma, inverse link).
# Writes tests/data/models/gam/final_<case>_data.csv (the model's variables
# in the model's order) and final_<case>_r.csv: per coefficient in the
# program's column order (terms in variable order, constant last) its
# estimate, glm's standard error and the square root of the diagonal of the
# unscaled covariance at the final means.
# Run: Rscript final_weights.R
out <- "../../../data/models/gam"
f <- function(v) sprintf("%.15g", v)
write_case <- function(name, data, g) {
  write.csv(data, file.path(out, paste0("final_", name, "_data.csv")), row.names = FALSE, quote = FALSE)
  X <- model.matrix(g)
  mu <- fitted(g)
  w <- g$prior.weights * g$family$mu.eta(g$linear.predictors)^2 / g$family$variance(mu)
  unscaled <- sqrt(diag(solve(crossprod(X * sqrt(w)))))
  cf <- summary(g)$coefficients
  order <- c(2:nrow(cf), 1)
  write.csv(data.frame(estimate = f(cf[order, 1]), se = f(cf[order, 2]), unscaled = f(unscaled[order])),
            file.path(out, paste0("final_", name, "_r.csv")), row.names = FALSE, quote = FALSE)
  cat(name, ": iterations", g$iter, "\n")
  print(cf, digits = 10)
}
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
write_case("vs_cyl", mtcars[, c("vs", "cyl")], glm(vs ~ cyl, binomial, mtcars, control = ctl))
write_case("carb_hp", mtcars[, c("carb", "hp")], glm(carb ~ hp, poisson, mtcars, control = ctl))
write_case("mpg_wt", mtcars[, c("mpg", "wt")], glm(mpg ~ wt, Gamma, mtcars, control = ctl))
