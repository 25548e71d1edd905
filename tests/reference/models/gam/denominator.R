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

# The same counts with age as a smooth term of 3 df: s(age, 3) + alc.
# The fit is the one the program defines, which differs from gam()'s
# defaults in three ways, each reproduced here:
#  - start values mu = (d y + 0.5 - y) / d (y the share, d the denominator);
#  - the spline's smoothing parameter is searched once, at the first
#    working weights d mu (1 - mu), for the trace (3 + 0.5) / 1.25 + 1, and
#    kept for the rest of the fit;
#  - the binomial link derivative takes mu (1 - mu) no lower than 0.01, the
#    variance no lower than 1e-4 and the deviance holds mu within the odds
#    the logit link takes (1e-4 .. 9999), as the log-likelihood does.
#    Four of the fitted shares lie below 0.01, so the fit is not the
#    maximum-likelihood one: gam()'s plain binomial with the same spar
#    reaches a deviance of 113.65.
# Writes denominator_smooth_r.csv.
suppressMessages(library(gam))
y <- es$cases / es$total; d <- es$total
mu0 <- (d * y + 0.5 - y) / d
w0 <- d * pmax(mu0 * (1 - mu0), 0.01)^2 / pmax(mu0 * (1 - mu0), 1e-4)
sp <- smooth.spline(es$age, y, w = w0, df = (3 + 0.5) / 1.25 + 1, all.knots = FALSE,
                    control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
clamped <- binomial()
clamped$mu.eta <- function(eta) { m <- plogis(eta); pmax(m * (1 - m), 0.01) }
clamped$variance <- function(mu) pmax(mu * (1 - mu), 1e-4)
clamped$dev.resids <- function(y, mu, wt) {
  m <- pmin(pmax(mu, 1e-4 / (1 + 1e-4)), 9999 / (1 + 9999))
  s <- ifelse(y * (1 - y) > 0, y * log(y) + (1 - y) * log(1 - y), 0)
  2 * wt * (s - y * log(m) - (1 - y) * log(1 - m))
}
g <- gam(cbind(cases, total - cases) ~ s(age, spar = sp) + alc, family = clamped, data = es, mustart = mu0,
         control = gam.control(epsilon = 1e-12, bf.epsilon = 1e-12, maxit = 100, bf.maxit = 100))
cf <- summary.glm(g)$coefficients
write.csv(data.frame(deviance = f(g$deviance), termdf = f((g$nl.df + 1) * 1.25 - 0.5),
                     age = f(cf["s(age, spar = sp)", 1]), alc = f(cf["alc", 1]),
                     constant = f(cf["(Intercept)", 1]), se_age = f(cf["s(age, spar = sp)", 2]),
                     se_alc = f(cf["alc", 2]), se_constant = f(cf["(Intercept)", 2])),
          file.path(out, "denominator_smooth_r.csv"), row.names = FALSE, quote = FALSE)
