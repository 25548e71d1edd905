# A binomial fit whose overdispersion is estimated tests its coefficients
# as R's quasibinomial does: t = estimate / standard error (the standard
# error grown by the square root of Pearson's chi-square over the residual
# df) on Student's t with the residual df. infert, case on age and parity.
# Writes tests/data/models/gam/quasibinomial_r.csv: per coefficient in the
# program's order (age, parity, the constant) t and its P.
# Run from the repository root: Rscript tests/reference/models/gam/quasibinomial_t.R
out <- "tests/data/models/gam"
d <- read.csv(file.path(out, "fit_glm_binom_data.csv"))
q <- summary(glm(case ~ age + parity, quasibinomial, d, control = glm.control(epsilon = 1e-14, maxit = 100)))
co <- q$coefficients[c(2, 3, 1), ]
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(t = f(co[, 3]), p_t = f(co[, 4])), file.path(out, "quasibinomial_r.csv"), row.names = FALSE,
          quote = FALSE)
