# The results block of one regression fit (RegressionReport, LeastSquaresTest):
# coefficients, standard errors, t and two-tailed P, R squared and adjusted.
d <- data.frame(x = 1:4, y = c(2, 4, 5, 9))
s <- summary(lm(y ~ x, d))
print(format(coef(s), digits = 17))
print(format(c(s$r.squared, s$adj.r.squared), digits = 17))
