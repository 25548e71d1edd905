# The LOESS command's model (Ozone on Temp and Wind, the dialog's defaults;
# see ../loess/loess_command.R) predicted on the contour plot's 101 x 101
# grid over Temp 60..95 and Wind 3..20; every tenth grid line of each axis
# is kept (11 x 11 values). Run from the repository root:
#   Rscript tests/reference/models/contour/loess_surface.R
aq <- read.csv("tests/data/models/loess/airquality.csv")
fit <- loess(Ozone ~ Temp + Wind, aq, span = 0.3, degree = 1, family = "symmetric",
             control = loess.control(surface = "interpolate", statistics = "approximate",
                                     trace.hat = "exact", cell = 0.2, iterations = 5))
x <- seq(60, 95, length.out = 101)[seq(1, 101, 10)]
y <- seq(3, 20, length.out = 101)[seq(1, 101, 10)]
g <- expand.grid(Temp = x, Wind = y)
g$fit <- as.vector(predict(fit, g))
write.csv(data.frame(i = rep(seq(0, 100, 10), 11), j = rep(seq(0, 100, 10), each = 11),
                     x = sprintf("%.17g", g$Temp), y = sprintf("%.17g", g$Wind), fit = sprintf("%.17g", g$fit)),
          "tests/data/models/contour/loess_surface.csv", row.names = FALSE, quote = FALSE)
