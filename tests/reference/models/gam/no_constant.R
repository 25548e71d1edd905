# Models without the constant are compared with the empty model (every
# linear predictor 0), as R's glm and lm compare them: the null deviance is
# that of the empty model (for the normal family the uncentred sum of
# squares of the response), the model's df are those of its terms and its
# F is ((null - residual deviance) / model df) / (residual deviance /
# residual df) on those df and the residual df (lm's F for the normal
# family); r squared is 1 - residual / null deviance.
# Writes tests/data/models/gam/no_constant_r.csv, one row per model:
# normal swiss Fertility ~ 0 + Education + Agriculture; Poisson warpbreaks
# breaks ~ 0 + wool + tension (numbers); gamma mtcars mpg ~ 0 + hp + wt
# with the log link.
# Run from the repository root: Rscript tests/reference/models/gam/no_constant.R
out <- "tests/data/models/gam"
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
wb <- read.csv(file.path(out, "fit_glm_poiss_data.csv"))
mt <- read.csv(file.path(out, "fit_gamma_data.csv"))
models <- list(
  glm(Fertility ~ 0 + Education + Agriculture, gaussian, swiss, control = ctl),
  glm(breaks ~ 0 + wool + tension, poisson, wb, control = ctl),
  glm(mpg ~ 0 + hp + wt, Gamma(link = "log"), mt, control = ctl))
f <- function(v) sprintf("%.15g", v)
rows <- lapply(models, function(m) {
  df <- m$df.null - m$df.residual
  fr <- ((m$null.deviance - m$deviance) / df) / (m$deviance / m$df.residual)
  data.frame(null_deviance = f(m$null.deviance), deviance = f(m$deviance), model_df = df,
             residual_df = m$df.residual, f = f(fr), p = f(pf(fr, df, m$df.residual, lower.tail = FALSE)),
             r2 = f(1 - m$deviance / m$null.deviance))
})
lmfit <- summary(lm(Fertility ~ 0 + Education + Agriculture, swiss))
stopifnot(abs(lmfit$fstatistic[["value"]] - as.numeric(rows[[1]]$f)) < 1e-9 * lmfit$fstatistic[["value"]])
stopifnot(abs(lmfit$r.squared - as.numeric(rows[[1]]$r2)) < 1e-12)
write.csv(do.call(rbind, rows), file.path(out, "no_constant_r.csv"), row.names = FALSE, quote = FALSE)
