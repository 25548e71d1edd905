# The GAM command's fixture and its comparison table: dissolved oxygen on
# smooths of temperature and flow (3 df each) and the site factor, every
# subset in the command's order, fitted by the gam package with the
# program's df mapped to spar as in fits.R (smooth.spline at the first
# iteration's weights, here the prior weights) and tight thresholds.
# The table's AIC (as R's AIC of a normal model: -2 log-likelihood at the
# variance deviance / n, counted as a parameter), F and Pr(F) follow from
# each deviance by the command's formulas, with the smooth terms' df on the program's scale
# ((nl.df + 1) * 1.25 - 0.5).
# Writes tests/data/models/gam_command/oxygen.csv (the data) and table.csv.
# Run from the repository root: Rscript tests/reference/models/gam/gam_command.R
suppressMessages(library(gam))
out <- "tests/data/models/gam_command"
set.seed(34)
n <- 120
site <- rep(c("North", "East", "South", "West"), length.out = n)
temp <- round(runif(n, 2, 24), 1)
flow <- round(exp(rnorm(n, 1, 0.6)), 2)
do <- round(12 - 0.25 * temp + 0.6 * sin(temp / 4) + 0.8 * log(flow) +
            c(North = 0, East = 0.5, South = -0.4, West = 0.2)[site] + rnorm(n, 0, 0.4), 2)
d <- data.frame(Site = site, Temp = temp, Flow = flow, DO = do)
write.csv(d, file.path(out, "oxygen.csv"), row.names = FALSE, quote = FALSE)
ctl <- gam.control(epsilon = 1e-9, bf.epsilon = 1e-9, maxit = 100, bf.maxit = 100)
spar_of <- function(x, df)
  smooth.spline(x, d$DO, df = (df + 0.5) / 1.25 + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
sT <- spar_of(d$Temp, 3); sF <- spar_of(d$Flow, 3)
terms <- c("s(Temp, spar = sT)", "s(Flow, spar = sF)", "Site")
subsets <- list(1, 2, 3, c(1, 2), c(1, 3), c(2, 3), c(1, 2, 3))
null <- sum((d$DO - mean(d$DO))^2)
rows <- NULL
for (s in subsets) {
  fit <- gam(as.formula(paste("DO ~", paste(terms[s], collapse = " + "))), data = d, control = ctl)
  dev <- deviance(fit)
  nl <- if (is.null(fit$nl.df)) numeric(0) else fit$nl.df
  S <- sum((nl + 1) * 1.25 - 0.5) + if (3 %in% s) 3 else 0
  resdf <- n - S - 1
  F <- ((null - dev) / S) / (dev / resdf)
  rows <- rbind(rows, data.frame(size = length(s), dev = sprintf("%.15g", dev), resdf = sprintf("%.15g", resdf),
                                 aic = sprintf("%.15g", n * (log(2 * pi * dev / n) + 1) + 2 + 2 * (n - resdf)), F = sprintf("%.15g", F),
                                 p = sprintf("%.15g", pf(F, S, round(resdf), lower.tail = FALSE))))
}
write.csv(rows, file.path(out, "table.csv"), row.names = FALSE, quote = FALSE)
