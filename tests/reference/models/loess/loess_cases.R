# Reference values for the LOESS engine from R's loess, which implements the
# same local-regression method. Run: Rscript loess_cases.R <output folder>
# Predictors are given in the order the engine fits them (non-parametric
# first). The engine's symmetric family runs four robustness updates, which
# is R's iterations = 5; an interpolated surface computes its operator trace
# exactly below 500 observations and approximates it from 500 on.
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
aq <- na.omit(airquality)
q <- quakes
cases <- list(
  list(id = "aq1", data = aq, x = c("Temp"), y = "Ozone", degree = 2, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.5),
  list(id = "aq1s", data = aq, x = c("Temp"), y = "Ozone", degree = 1, sym = TRUE, direct = FALSE, exact = FALSE, span = 0.5),
  list(id = "aq1d", data = aq, x = c("Temp"), y = "Ozone", degree = 2, sym = FALSE, direct = TRUE, exact = TRUE, span = 0.3),
  list(id = "aq2", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 2, sym = FALSE, direct = FALSE, exact = TRUE, span = 0.75),
  list(id = "aq2s", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 1, sym = TRUE, direct = FALSE, exact = FALSE, span = 0.5),
  list(id = "aq2d", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 2, sym = FALSE, direct = TRUE, exact = FALSE, span = 0.75),
  list(id = "aq3", data = aq, x = c("Temp", "Wind", "Solar.R"), y = "Ozone", degree = 2, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.8),
  list(id = "aq3d", data = aq, x = c("Temp", "Wind", "Solar.R"), y = "Ozone", degree = 1, sym = TRUE, direct = TRUE, exact = TRUE, span = 0.75),
  list(id = "swiss2", data = swiss, x = c("Agriculture", "Education"), y = "Fertility", degree = 2, sym = FALSE, direct = FALSE, exact = TRUE, span = 0.75),
  list(id = "trees2", data = trees, x = c("Girth", "Height"), y = "Volume", degree = 1, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.9),
  list(id = "q499", data = q[1:499, ], x = c("lat", "long"), y = "depth", degree = 2, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.3),
  list(id = "q500", data = q[1:500, ], x = c("lat", "long"), y = "depth", degree = 2, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.3),
  list(id = "q100", data = q[1:100, ], x = c("lat", "long", "depth"), y = "mag", degree = 1, sym = TRUE, direct = FALSE, exact = FALSE, span = 0.5)
)
f17 <- function(v) sprintf("%.17g", v)
summary <- NULL
for (k in seq_along(cases)) {
  cs <- cases[[k]]
  dat <- cs$data
  n <- nrow(dat)
  surface <- if (cs$direct) "direct" else "interpolate"
  statistics <- if (cs$exact) "exact" else "approximate"
  trace.hat <- if (!cs$direct && n >= 500) "approximate" else "exact"
  form <- as.formula(paste(cs$y, "~", paste(cs$x, collapse = "+")))
  fit <- loess(form, data = dat, span = cs$span, degree = cs$degree,
               family = if (cs$sym) "symmetric" else "gaussian",
               control = loess.control(surface = surface, statistics = statistics,
                                       trace.hat = trace.hat, cell = 0.2, iterations = if (cs$sym) 5 else 4))
  tab <- cbind(dat[, cs$x, drop = FALSE], y = dat[[cs$y]], fit = fitted(fit))
  names(tab) <- c(paste0("x", seq_along(cs$x)), "y", "fit")
  write.table(format(tab, digits = 17), file.path(out, paste0("case_", cs$id, ".csv")),
              sep = ",", quote = FALSE, row.names = FALSE)
  # Predictions inside the data: points between the quartiles and near the
  # ends of each predictor.
  probs <- c(0.1, 0.35, 0.6, 0.85)
  grid <- expand.grid(lapply(cs$x, function(v) quantile(dat[[v]], probs, names = FALSE)))
  names(grid) <- cs$x
  if (nrow(grid) > 16) grid <- grid[seq(1, nrow(grid), length.out = 16), , drop = FALSE]
  p <- predict(fit, grid, se = TRUE)
  pf <- as.vector(p$fit)
  ps <- as.vector(p$se.fit)
  if (cs$direct && cs$sym) {
    # R forms a robust direct fit's standard errors from the robust operator;
    # the engine, like an interpolated fit in both, from the operator of the
    # prior weights: that of the gaussian fit, scaled by the robust fit's
    # residual scale.
    g <- loess(form, data = dat, span = cs$span, degree = cs$degree, family = "gaussian",
               control = loess.control(surface = surface, statistics = statistics, trace.hat = trace.hat, cell = 0.2))
    ps <- as.vector(predict(g, grid, se = TRUE)$se.fit) / g$s * fit$s
  }
  df <- fit$one.delta^2 / fit$two.delta
  tq <- qt(0.975, df)
  pt <- data.frame(grid, fit = pf, se = ps, lower = pf - tq * ps, upper = pf + tq * ps, row.names = NULL)
  names(pt) <- c(paste0("x", seq_along(cs$x)), "fit", "se", "lower", "upper")
  write.table(format(pt, digits = 17), file.path(out, paste0("predict_", cs$id, ".csv")),
              sep = ",", quote = FALSE, row.names = FALSE)
  summary <- rbind(summary, data.frame(case = k, d = length(cs$x), degree = cs$degree, symmetric = as.integer(cs$sym),
    direct = as.integer(cs$direct), exact = as.integer(cs$exact), span = cs$span, n = n,
    enp = fit$enp, s = fit$s, onedelta = fit$one.delta, twodelta = fit$two.delta, trace = fit$trace.hat))
}
write.table(format(summary, digits = 17), file.path(out, "cases.csv"), sep = ",", quote = FALSE, row.names = FALSE)
writeLines(sapply(cases, function(cs) cs$id), file.path(out, "case_ids.txt"))
