# The model's F ratio divides its mean deviance by the dispersion the user
# chose (GamReportTest's FRatioDividesByTheChosenDispersion): with
# "Overdispersion" by "Pearson Chi2", R's anova(null, fit, test = "F") of
# the quasi fits (whose dispersion is Pearson's X2 / residual df); by
# "Deviance", the same anova given the deviance / residual df as its
# dispersion. Linear terms only, so glm fits the program's model.
#  - poiss: warpbreaks, breaks ~ wool + tension as numbers (fit_glm_poiss_data.csv);
#  - binom: esoph, cases out of cases + controls on the age and alcohol
#    groups as numbers (writes f_dispersion_esoph.csv).
# Writes tests/data/models/gam/f_dispersion_r.csv.
# Run: Rscript tests/reference/models/gam/f_dispersion.R
dir <- file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))),
                 "../../../data/models/gam")
ctl <- glm.control(epsilon = 1e-12, maxit = 100)
wb <- read.csv(file.path(dir, "fit_glm_poiss_data.csv"))
es <- data.frame(cases = esoph$ncases, n = esoph$ncases + esoph$ncontrols,
                 age = as.integer(esoph$agegp), alcohol = as.integer(esoph$alcgp))
write.csv(es, file.path(dir, "f_dispersion_esoph.csv"), row.names = FALSE, quote = FALSE)
fits <- list(poiss = list(glm(breaks ~ wool + tension, family = quasipoisson, data = wb, control = ctl),
                          glm(breaks ~ 1, family = quasipoisson, data = wb, control = ctl)),
             binom = list(glm(cases / n ~ age + alcohol, family = quasibinomial, weights = n, data = es, control = ctl),
                          glm(cases / n ~ 1, family = quasibinomial, weights = n, data = es, control = ctl)))
f <- function(v) sprintf("%.15g", v)
rows <- do.call(rbind, lapply(names(fits), function(family) {
  full <- fits[[family]][[1]]; null <- fits[[family]][[2]]
  # summary.glm's dispersion (anova's default) sums the working residuals
  # of the last iteration, taken at the means before its update: 1.4e-8
  # off the Pearson chi-square at the fitted means for esoph.
  x2 <- sum(residuals(full, type = "pearson")^2) / df.residual(full)
  stopifnot(abs(x2 / summary(full)$dispersion - 1) < 1e-7)
  pearson <- anova(null, full, test = "F", dispersion = x2)
  deviance <- anova(null, full, test = "F", dispersion = deviance(full) / df.residual(full))
  data.frame(family = family, pearson_dispersion = f(x2),
             f_pearson = f(pearson$F[2]), p_pearson = f(pearson$`Pr(>F)`[2]),
             f_deviance = f(deviance$F[2]), p_deviance = f(deviance$`Pr(>F)`[2]))
}))
print(rows)
# The reader takes numbers only: the family is the row's position (poiss, binom).
rows$family <- NULL
write.csv(rows, file.path(dir, "f_dispersion_r.csv"), row.names = FALSE, quote = FALSE)
