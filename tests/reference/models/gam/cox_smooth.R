# The Cox family with a smooth term: lung cancer survival on a smooth of
# age (4 df) and sex (Breslow ties, as in fits.R's linear Cox case).
# No R routine fits a Cox model by this method (mgcv's cox.ph penalises a
# different basis by its own criterion), so this script runs the program's
# local scoring itself and leaves each inner step to R:
#  - order by time, events before censored times of the same value;
#  - working values from the risk sets at the current eta: with
#    A_i = sum d_k / R_k and B_i = sum d_k / R_k^2 over the event times up
#    to observation i, u = status - e^eta A, W = e^eta A - e^(2 eta) B,
#    z = eta + u / W;
#  - the additive fit of z with weights W by gam's backfitting, the spar
#    searched once at the first weights (eta = 0) so the smoother's df
#    matches (4 + 0.5) / 1.25, then kept (as fits.R);
#  - the deviance is -2 times the Breslow partial log-likelihood; iterate
#    until its relative change is below 1e-13.
# At the fixed point the scores X'u are zero, so the linear part is the one
# any Cox fit with this smooth would reach; the check is of the risk sets,
# the working values and the smooth together.
# Writes ../../../data/models/gam/fit_cox_smooth_{data,fitted,summary}.csv
# in fits.R's format (deviance, null deviance, the smooth's df on the
# program's scale, the coefficients of age and sex; no constant, which a
# Cox model does not identify), and fit_cox_smooth_se.csv: the standard
# errors of age's linear part and of sex from (X'WX)^-1 of the last
# weighted fit, the constant column included, the dispersion 1. These
# weights are the diagonal of the information only; on the linear model
# age + sex they give 0.009276 and 0.1683 where coxph's full information
# gives 0.009222 and 0.1675.
# Run: Rscript cox_smooth.R
suppressMessages({library(gam); library(survival)})
out <- "../../../data/models/gam"
ln <- data.frame(time = lung$time, status = lung$status - 1, age = lung$age, sex = lung$sex)
o <- order(ln$time, -ln$status)
s <- ln[o, ]
n <- nrow(s)
starts <- which(s$status == 1 & !duplicated(s$time))  # first event of each event time
ev <- sapply(seq_along(starts), function(k) {
  last <- if (k < length(starts)) starts[k + 1] - 1 else n
  sum(s$status[starts[k]:last])
})
deviance <- function(eta) {
  r <- rev(cumsum(rev(exp(eta))))[starts]
  sev <- sapply(seq_along(starts), function(k) sum(eta[starts[k]:n][s$status[starts[k]:n] == 1 &
                                                                     s$time[starts[k]:n] == s$time[starts[k]]]))
  -2 * sum(sev - ev * log(r))
}
working <- function(eta) {
  r <- rev(cumsum(rev(exp(eta))))[starts]
  blk <- findInterval(seq_len(n), starts)  # blocks whose start is at most i
  a <- c(0, cumsum(ev / r))[blk + 1]; b <- c(0, cumsum(ev / r^2))[blk + 1]
  e <- exp(eta); u <- s$status - e * a; w <- e * a - e^2 * b
  list(z = ifelse(w > 0, eta + u / w, eta), w = w)
}
m <- function(df) (df + 0.5) / 1.25
ctl <- gam.control(epsilon = 1e-12, bf.epsilon = 1e-12, maxit = 100, bf.maxit = 200)
eta <- rep(0, n)
null <- deviance(eta)
sp <- smooth.spline(s$age, s$time, w = working(eta)$w, df = m(4) + 1, all.knots = FALSE,
                    control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
d <- null; old <- 10 * d + 10
while (abs((old - d) / old) > 1e-13) {
  wv <- working(eta)
  f <- gam(z ~ s(age, spar = sp) + sex, data = data.frame(z = wv$z, age = s$age, sex = s$sex),
           weights = wv$w, control = ctl)
  eta <- as.numeric(fitted(f))
  old <- d; d <- deviance(eta)
}
cf <- coef(f)
g <- function(v) sprintf("%.15g", v)
write.csv(ln, file.path(out, "fit_cox_smooth_data.csv"), row.names = FALSE, quote = FALSE)
write.csv(data.frame(fitted = g(rep(0, n))), file.path(out, "fit_cox_smooth_fitted.csv"),
          row.names = FALSE, quote = FALSE)
write.csv(data.frame(value = g(c(d, null, (f$nl.df + 1) * 1.25 - 0.5, cf[["s(age, spar = sp)"]], cf[["sex"]]))),
          file.path(out, "fit_cox_smooth_summary.csv"), row.names = FALSE, quote = FALSE)
se <- sqrt(diag(summary.glm(f)$cov.unscaled))
write.csv(data.frame(se = g(c(se[["s(age, spar = sp)"]], se[["sex"]]))), file.path(out, "fit_cox_smooth_se.csv"),
          row.names = FALSE, quote = FALSE)
c1 <- coxph(Surv(time, status) ~ age + sex, data = ln, ties = "breslow")
cat("linear Cox deviance", -2 * c1$loglik[2], "null", -2 * c1$loglik[1], "ours null", null, "\n")
cat("smooth:", d, (f$nl.df + 1) * 1.25 - 0.5, cf, "\n")

# Rats tumour times on treatment and sex (Breslow ties): the two earliest
# times are censored, so the first observations lie before every event and
# carry a working weight of 0. Linear terms: the fit is coxph's. Written as
# fit_cox_early_*.csv in fits.R's format.
rt <- data.frame(time = rats$time, status = rats$status, rx = rats$rx, male = as.integer(rats$sex == "m"))
c2 <- coxph(Surv(time, status) ~ rx + male, data = rt, ties = "breslow",
            control = coxph.control(eps = 1e-12, toler.chol = 1e-13, iter.max = 100))
write.csv(rt, file.path(out, "fit_cox_early_data.csv"), row.names = FALSE, quote = FALSE)
write.csv(data.frame(fitted = g(rep(0, nrow(rt)))), file.path(out, "fit_cox_early_fitted.csv"),
          row.names = FALSE, quote = FALSE)
write.csv(data.frame(value = g(c(-2 * c2$loglik[2], -2 * c2$loglik[1], 1, coef(c2)))),
          file.path(out, "fit_cox_early_summary.csv"), row.names = FALSE, quote = FALSE)
