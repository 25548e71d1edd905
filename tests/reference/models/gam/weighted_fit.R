# A GAM with a weight column: swiss, Fertility on Education (a linear term,
# normal family, identity link) weighted by Catholic, which is R's weighted
# least squares fit. The GAM dialog opened again keeps the weight, so the
# second run gives the same fit.
# Writes tests/data/models/gam_command/swiss_weighted_r.csv.
# Run from the repository root: Rscript tests/reference/models/gam/weighted_fit.R
out <- "tests/data/models/gam_command"
sw <- read.csv("tests/data/models/gam/swiss.csv")
g <- lm(Fertility ~ Education, data = sw, weights = Catholic)
u <- lm(Fertility ~ Education, data = sw)
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(constant = f(coef(g)[["(Intercept)"]]), education = f(coef(g)[["Education"]]),
                     se_education = f(summary(g)$coefficients["Education", 2]),
                     unweighted_constant = f(coef(u)[["(Intercept)"]]), unweighted_education = f(coef(u)[["Education"]])),
          file.path(out, "swiss_weighted_r.csv"), row.names = FALSE, quote = FALSE)
