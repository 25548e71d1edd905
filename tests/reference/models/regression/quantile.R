# Reference values of the quantile and least-absolute-deviation regression,
# from quantreg's rq(method = "br") on data sets that ship with R.
# Run from the repository root: Rscript tests/reference/models/regression/quantile.R
library(quantreg)
out <- "tests/data/models/regression"
num <- function(x) format(x, digits = 17)
rows <- NULL
add <- function(case, fit, tau) {
  r <- residuals(fit)
  obj <- sum(r * (tau - (r < 0)))
  rows <<- rbind(rows, data.frame(case = case, tau = tau, k = seq_along(coef(fit)), coef = num(coef(fit)),
                                  objective = num(obj), sumabs = num(sum(abs(r)))))
}
# Case 1: stackloss on all three predictors with a constant.
for (tau in c(0.5, 0.25, 0.75)) add(1, rq(stack.loss ~ ., data = stackloss, tau = tau, method = "br"), tau)
# Case 2: mtcars mpg on wt, hp, qsec with a constant.
for (tau in c(0.5, 0.25, 0.9)) add(2, rq(mpg ~ wt + hp + qsec, data = mtcars, tau = tau, method = "br"), tau)
# Case 3: stackloss without a constant.
for (tau in c(0.5, 0.3)) add(3, rq(stack.loss ~ 0 + Air.Flow + Water.Temp + Acid.Conc., data = stackloss,
                                   tau = tau, method = "br"), tau)
# Case 4: a straight line of mtcars mpg on wt (the graph overlays' fit).
for (tau in c(0.5, 0.1, 0.8)) add(4, rq(mpg ~ wt, data = mtcars, tau = tau, method = "br"), tau)
# Case 5: stackloss with no predictor, the constant alone (a sample quantile).
for (tau in c(0.5, 0.25, 0.9)) add(5, rq(stack.loss ~ 1, data = stackloss, tau = tau, method = "br"), tau)
write.csv(rows, file.path(out, "quantile.csv"), row.names = FALSE, quote = FALSE)
