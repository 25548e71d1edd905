# Data of the binomial report's golden text: infertility case status with
# age and the number of spontaneous abortions (a strong predictor, so the
# classification tables have kappa rows). Also prints gam's deviances of
# the fit (spar handed over as in fits.R) for a look beside the report.
# Run: Rscript report.R
suppressMessages(library(gam))
out <- "../../../data/models/gam"
d <- infert[, c("case", "age", "spontaneous")]
write.csv(d, file.path(out, "report_binom_data.csv"), row.names = FALSE, quote = FALSE)
sp <- smooth.spline(d$age, d$case, df = (3 + 0.5) / 1.25 + 1, all.knots = FALSE,
                    control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
f <- gam(case ~ s(age, spar = sp) + spontaneous, family = binomial, data = d,
         control = gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40))
print(c(deviance = f$deviance, null = f$null.deviance), digits = 10)
