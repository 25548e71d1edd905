# A binomial GAM whose response is a count out of a denominator column:
# esoph's cases out of cases + controls, with the age and alcohol groups as
# numbers 1..6 and 1..4 (linear terms, so the fit is glm's with the counts
# as successes and failures).
# Writes tests/data/models/gam_command/esoph_counts.csv and denominator_r.csv.
# Run from the repository root: Rscript tests/reference/models/gam/denominator.R
out <- "tests/data/models/gam_command"
es <- data.frame(cases = esoph$ncases, total = esoph$ncases + esoph$ncontrols,
                 age = as.integer(esoph$agegp), alc = as.integer(esoph$alcgp))
write.csv(es, file.path(out, "esoph_counts.csv"), row.names = FALSE, quote = FALSE)
g <- glm(cbind(cases, total - cases) ~ age + alc, family = binomial, data = es,
         control = glm.control(epsilon = 1e-12, maxit = 100))
cf <- coef(g)
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(deviance = f(g$deviance), age = f(cf[["age"]]), alc = f(cf[["alc"]]),
                     constant = f(cf[["(Intercept)"]])),
          file.path(out, "denominator_r.csv"), row.names = FALSE, quote = FALSE)

# The same counts with age as a smooth term of 3 df: s(age, 3) + alc,
# gam()'s plain binomial fit. Two things of the program's fit are handed
# to gam(), which would choose them differently:
#  - start values mu = (d y + 0.5 - y) / d (y the share, d the denominator);
#  - the spline's smoothing parameter, which the program searches once, at
#    the first working weights d mu (1 - mu), for the trace (3 + 0.5) / 1.25
#    + 1, and keeps for the rest of the fit.
# Four of the fitted shares lie below 0.01.
# Writes denominator_smooth_r.csv.
suppressMessages(library(gam))
y <- es$cases / es$total; d <- es$total
mu0 <- (d * y + 0.5 - y) / d
w0 <- d * mu0 * (1 - mu0)
sp <- smooth.spline(es$age, y, w = w0, df = (3 + 0.5) / 1.25 + 1, all.knots = FALSE,
                    control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
g <- gam(cbind(cases, total - cases) ~ s(age, spar = sp) + alc, family = binomial, data = es, mustart = mu0,
         control = gam.control(epsilon = 1e-12, bf.epsilon = 1e-12, maxit = 100, bf.maxit = 100))
stopifnot(sum(fitted(g) < 0.01) == 4)
cf <- summary.glm(g)$coefficients
write.csv(data.frame(deviance = f(g$deviance), termdf = f((g$nl.df + 1) * 1.25 - 0.5),
                     age = f(cf["s(age, spar = sp)", 1]), alc = f(cf["alc", 1]),
                     constant = f(cf["(Intercept)", 1]), se_age = f(cf["s(age, spar = sp)", 2]),
                     se_alc = f(cf["alc", 2]), se_constant = f(cf["(Intercept)", 2])),
          file.path(out, "denominator_smooth_r.csv"), row.names = FALSE, quote = FALSE)
