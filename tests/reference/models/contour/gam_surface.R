# The surface of the GAM command's single fit (DO on smooths of Temp and
# Flow, 3 df each, and the Site factor; tests/data/models/gam_command/
# oxygen.csv) that a contour plot of Temp against Flow draws with Site held
# at East: the gam package's predict on the plot's 101 x 101 grid over
# Temp 5..20 and Flow 1..6 (inside the data), the spar mapped as in
# tests/reference/models/gam/gam_command.R. Every tenth grid line is kept.
# Writes tests/data/models/contour/gam_surface.csv.
# Run from the repository root: Rscript tests/reference/models/contour/gam_surface.R
suppressMessages(library(gam))
d <- read.csv("tests/data/models/gam_command/oxygen.csv")
d$Site <- factor(d$Site, levels = unique(d$Site))
ctl <- gam.control(epsilon = 1e-9, bf.epsilon = 1e-9, maxit = 100, bf.maxit = 100)
spar_of <- function(x, df)
  smooth.spline(x, d$DO, df = (df + 0.5) / 1.25 + 1, all.knots = FALSE,
                control.spar = list(low = 1e-10, high = 1.5, tol = 1e-3, eps = 2.44e-4))$spar
sT <- spar_of(d$Temp, 3); sF <- spar_of(d$Flow, 3)
fit <- gam(DO ~ s(Temp, spar = sT) + s(Flow, spar = sF) + Site, data = d, control = ctl)
i <- seq(0, 100, by = 10)
g <- expand.grid(i = i, j = i)
g$Temp <- 5 + g$i * 15 / 100
g$Flow <- 1 + g$j * 5 / 100
g$Site <- factor("East", levels = levels(d$Site))
z <- predict(fit, newdata = g)
write.csv(data.frame(i = g$i, j = g$j, z = sprintf("%.15g", z)), "tests/data/models/contour/gam_surface.csv",
          row.names = FALSE, quote = FALSE)
