# The partial effects of the GAM command's single fit (DO on smooths of Temp
# and Flow, 3 df each, and the Site factor; tests/data/models/gam_command/
# oxygen.csv), fitted by the gam package with the spar mapped as in
# gam_command.R: each smooth's term as predict(type = "terms") gives it
# (the linear part included, centred on the data) and its standard error.
# The program's graph shows b x + f(x), which differs from the term by a
# constant only.
# Writes tests/data/models/gam_command/partial_effects.csv.
# Run from the repository root: Rscript tests/reference/models/gam/partial_effects.R
suppressMessages(library(gam))
out <- "tests/data/models/gam_command"
d <- read.csv(file.path(out, "oxygen.csv"))
d$Site <- factor(d$Site, levels = unique(d$Site))
ctl <- gam.control(epsilon = 1e-9, bf.epsilon = 1e-9, maxit = 100, bf.maxit = 100)
spar_of <- function(x, df)
  smooth.spline(x, d$DO, df = (df + 0.5) / 1.25 + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
sT <- spar_of(d$Temp, 3); sF <- spar_of(d$Flow, 3)
fit <- gam(DO ~ s(Temp, spar = sT) + s(Flow, spar = sF) + Site, data = d, control = ctl)
p <- predict(fit, type = "terms", se.fit = TRUE)
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(Temp = d$Temp, TempTerm = f(p$fit[, 1]), TempSE = f(p$se.fit[, 1]),
                     Flow = d$Flow, FlowTerm = f(p$fit[, 2]), FlowSE = f(p$se.fit[, 2])),
          file.path(out, "partial_effects.csv"), row.names = FALSE, quote = FALSE)
