# The LOESS command's summary on airquality (complete cases) with the
# dialog's defaults: span 30 %, linear, symmetric (R's iterations = 5),
# interpolated, approximate statistics, normalised; Ozone on Temp and Wind.
# Run: Rscript loess_command.R <output folder>
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
aq <- na.omit(airquality)[, c("Ozone", "Solar.R", "Wind", "Temp")]
write.csv(aq, file.path(out, "airquality.csv"), row.names = FALSE, quote = FALSE)
fit <- loess(Ozone ~ Temp + Wind, aq, span = 0.3, degree = 1, family = "symmetric",
             control = loess.control(surface = "interpolate", statistics = "approximate",
                                     trace.hat = "exact", cell = 0.2, iterations = 5))
print(fit)
y <- aq$Ozone
r2 <- 1 - sum((y - fitted(fit))^2) / sum((y - mean(y))^2)
write.csv(data.frame(n = fit$n, enp = sprintf("%.17g", fit$enp), s = sprintf("%.17g", fit$s),
                     r2 = sprintf("%.17g", r2)),
          file.path(out, "command_summary.csv"), row.names = FALSE, quote = FALSE)
# The same with Solar.R as the Weight column, for the symmetric family (the
# dialog's default) and the gaussian family: R's loess(weights = Solar.R);
# the % of variance explained counts each observation with its weight.
wsum <- NULL
for (fam in c("symmetric", "gaussian")) {
  wf <- loess(Ozone ~ Temp + Wind, aq, weights = Solar.R, span = 0.3, degree = 1, family = fam,
              control = loess.control(surface = "interpolate", statistics = "approximate",
                                      trace.hat = "exact", cell = 0.2, iterations = 5))
  w <- aq$Solar.R
  ybar <- sum(w * y) / sum(w)
  wr2 <- 1 - sum(w * (y - fitted(wf))^2) / sum(w * (y - ybar)^2)
  wsum <- rbind(wsum, data.frame(symmetric = as.integer(fam == "symmetric"), n = wf$n,
                                 enp = sprintf("%.17g", wf$enp), s = sprintf("%.17g", wf$s),
                                 r2 = sprintf("%.17g", wr2)))
}
write.csv(wsum, file.path(out, "command_weighted_summary.csv"), row.names = FALSE, quote = FALSE)
