# The ethanol engine data of the lattice package (NOx, C, E) and R's loess of
# NOx on C and E with span 50 %, quadratic, gaussian, interpolated,
# normalised: the fit whose contour plot a model library must draw again.
# Run: Rscript ethanol.R <output folder>
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
library(lattice)
write.csv(ethanol, file.path(out, "ethanol.csv"), row.names = FALSE, quote = FALSE)
fit <- loess(NOx ~ C + E, ethanol, span = 0.5, degree = 2, family = "gaussian",
             control = loess.control(surface = "interpolate", statistics = "approximate"))
print(fit)
write.csv(data.frame(enp = sprintf("%.17g", fit$enp), s = sprintf("%.17g", fit$s)),
          file.path(out, "ethanol_fit.csv"), row.names = FALSE, quote = FALSE)
