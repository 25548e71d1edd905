# A binomial GAM whose response is a count out of a denominator column:
# esoph's cases out of cases + controls, with the age and alcohol groups as
# numbers 1..6 and 1..4 (linear terms, so the fit is glm's with the counts
# as successes and failures).
# Writes tests/data/models/gam_command/esoph_counts.csv and denominator_r.csv.
# Run from the repository root: Rscript tests/reference/models/gam/denominator.R
out <- "tests/data/models/gam_command"
es <- data.frame(cases = esoph$ncases, total = esoph$ncases + esoph$ncontrols,
                 age = as.integer(esoph$agegp), alc = as.integer(esoph$alcgp))
write.csv(es, file.path(out, "esoph_counts.csv"), row.names = FALSE, quote = FALSE)
g <- glm(cbind(cases, total - cases) ~ age + alc, family = binomial, data = es,
         control = glm.control(epsilon = 1e-12, maxit = 100))
cf <- coef(g)
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(deviance = f(g$deviance), age = f(cf[["age"]]), alc = f(cf[["alc"]]),
                     constant = f(cf[["(Intercept)"]])),
          file.path(out, "denominator_r.csv"), row.names = FALSE, quote = FALSE)
