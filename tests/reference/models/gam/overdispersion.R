# The GAM command's overdispersion switch on a Poisson model: the first 60
# earthquakes of quakes, stations on magnitude (a linear term, so the fit is
# glm's). With "Pearson Chi2" the scale is sqrt(X2 / residual df), with
# "Deviance" sqrt(deviance / residual df); the standard errors grow by it.
# Writes tests/data/models/gam_command/quakes60.csv and overdispersion_r.csv.
# Run from the repository root: Rscript tests/reference/models/gam/overdispersion.R
out <- "tests/data/models/gam_command"
q <- quakes[1:60, c("stations", "mag")]
write.csv(q, file.path(out, "quakes60.csv"), row.names = FALSE, quote = FALSE)
g <- glm(stations ~ mag, family = poisson, data = q, control = glm.control(epsilon = 1e-12, maxit = 100))
x2 <- sum(residuals(g, type = "pearson")^2)
se <- summary(g)$coefficients["mag", 2]
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(scale_pearson = f(sqrt(x2 / g$df.residual)), scale_deviance = f(sqrt(g$deviance / g$df.residual)),
                     se_mag = f(se)),
          file.path(out, "overdispersion_r.csv"), row.names = FALSE, quote = FALSE)
