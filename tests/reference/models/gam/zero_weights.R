# Rows of weight 0 take no part in a fit: R's glm gives the same deviance,
# residual df and AIC as the fit with those rows deleted, and the AIC less
# -2 log-likelihood is twice the coefficients (plus 2 for the scale of the
# normal and gamma families). For the normal family glm's own AIC is
# infinite with zero weights (it sums log(0)); lm's AIC, which leaves those
# rows out, is the one compared, and equals glm's on the rows kept.
#  - poiss: warpbreaks, breaks ~ wool + tension (numbers), nine weights 0;
#  - binom: esoph's cases out of cases + controls ~ age + alc (numbers),
#    three weights 0;
#  - gauss, gamma (log link): swiss, Fertility ~ Agriculture + Education,
#    nine weights 0.
# The other weights are 1, 2 and 3.
# Writes tests/data/models/gam/zero_weights_<data>.csv (the variables:
# response, [denominator,] weight, predictors) and zero_weights.csv (one row
# per case in the order above: residual df, deviance, AIC, -2 log-likelihood,
# coefficients, observations used).
# Run from the repository root: Rscript tests/reference/models/gam/zero_weights.R
out <- "tests/data/models/gam"
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
f <- function(v) sprintf("%.15g", v)
zeroed <- function(n, zeros) { w <- rep(c(1, 2, 3), length.out = n); w[zeros] <- 0; w }
wb <- data.frame(breaks = warpbreaks$breaks, w = zeroed(54, c(3, 8, 14, 20, 27, 33, 40, 46, 52)),
                 wool = as.integer(warpbreaks$wool), tension = as.integer(warpbreaks$tension))
es <- data.frame(cases = esoph$ncases, total = esoph$ncases + esoph$ncontrols, w = zeroed(88, c(7, 40, 81)),
                 age = as.integer(esoph$agegp), alc = as.integer(esoph$alcgp))
sw <- data.frame(Fertility = swiss$Fertility, w = zeroed(47, c(2, 7, 12, 18, 23, 29, 34, 40, 45)),
                 Agriculture = swiss$Agriculture, Education = swiss$Education)
write.csv(wb, file.path(out, "zero_weights_warpbreaks.csv"), row.names = FALSE, quote = FALSE)
write.csv(es, file.path(out, "zero_weights_esoph.csv"), row.names = FALSE, quote = FALSE)
write.csv(sw, file.path(out, "zero_weights_swiss.csv"), row.names = FALSE, quote = FALSE)
fits <- list(
  poiss = function(d) glm(breaks ~ wool + tension, poisson, d, weights = w, control = ctl),
  binom = function(d) glm(cbind(cases, total - cases) ~ age + alc, binomial, d, weights = w, control = ctl),
  gauss = function(d) glm(Fertility ~ Agriculture + Education, gaussian, d, weights = w, control = ctl),
  gamma = function(d) glm(Fertility ~ Agriculture + Education, Gamma(link = "log"), d, weights = w, control = ctl))
data <- list(poiss = wb, binom = es, gauss = sw, gamma = sw)
rows <- do.call(rbind, lapply(names(fits), function(k) {
  d <- data[[k]]
  g <- fits[[k]](d)
  kept <- fits[[k]](d[d$w > 0, ])
  aic <- if (k == "gauss") AIC(lm(Fertility ~ Agriculture + Education, d, weights = w)) else AIC(g)
  stopifnot(abs(aic - AIC(kept)) < 1e-9, abs(deviance(g) - deviance(kept)) < 1e-9,
            df.residual(g) == df.residual(kept))
  m2ll <- aic - 2 * (length(coef(g)) + (k %in% c("gauss", "gamma")))
  data.frame(residual_df = df.residual(g), deviance = f(deviance(g)), aic = f(aic),
             minus2loglik = f(m2ll), coefficients = length(coef(g)), used = sum(d$w > 0))
}))
print(rows)
write.csv(rows, file.path(out, "zero_weights.csv"), row.names = FALSE, quote = FALSE)
