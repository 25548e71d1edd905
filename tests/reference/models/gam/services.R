# Expected values of the smoothing services and of the Mann-Kendall test
# with flow adjustment by GAM.
#
# As in fits.R, gam's own df search lands on a slightly different spar than
# the program's (its df agrees with smooth.spline's to about 1e-3 only), so
# the spar comes from smooth.spline at the program's search settings and is
# handed to gam's s(x, spar = ). The services fit with the program's
# default thresholds (1e-5, 30 and 40 iterations), as R does here.
# Run: Rscript services.R
suppressMessages(library(gam))
out <- "../../../data/models/gam"
ctl <- gam.control(epsilon = 1e-5, bf.epsilon = 1e-5, maxit = 30, bf.maxit = 40)
spar_of <- function(x, y, df)
  smooth.spline(x, y, df = (df + 0.5) / 1.25 + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar

# Ozone against temperature in New York, summer 1973, in date order.
aq <- na.omit(airquality[, c("Ozone", "Temp", "Month", "Day")])
date <- as.numeric(as.Date(sprintf("1973-%02d-%02d", aq$Month, aq$Day))) + 25569  # days since 1899-12-30
sp <- spar_of(aq$Temp, aq$Ozone, 4)
f <- gam(Ozone ~ s(Temp, spar = sp), data = aq, control = ctl)
r <- aq$Ozone - fitted(f)
write.csv(data.frame(date = date, ozone = aq$Ozone, temp = aq$Temp, fitted = sprintf("%.15g", fitted(f)),
                     residual = sprintf("%.15g", r)),
          file.path(out, "services_ozone.csv"), row.names = FALSE, quote = FALSE)

# Mann-Kendall on the residuals: Kendall's tau test against time with the
# continuity correction, and the Sen slope per year.
ct <- cor.test(r, date, method = "kendall", exact = FALSE, continuity = TRUE)
n <- length(r)
sl <- c()
for (i in 1:(n - 1)) for (j in (i + 1):n) if (date[j] != date[i]) sl <- c(sl, (r[j] - r[i]) / (date[j] - date[i]))
explained <- 1 - sum(r^2) / sum((aq$Ozone - mean(aq$Ozone))^2)
write.csv(data.frame(z = sprintf("%.15g", ct$statistic), p = sprintf("%.15g", ct$p.value),
                     sen = sprintf("%.15g", median(sl) * 365.25), explained = sprintf("%.15g", explained)),
          file.path(out, "services_mk.csv"), row.names = FALSE, quote = FALSE)

# The non-linearity test: deviance of the smooth fit and of the refit with
# the term linear (gains are recomputed with the program's df in the test).
lin <- gam(Ozone ~ Temp, data = aq, control = ctl)
write.csv(data.frame(smooth = sprintf("%.15g", f$deviance), linear = sprintf("%.15g", lin$deviance)),
          file.path(out, "services_nonlinear.csv"), row.names = FALSE, quote = FALSE)
