# Reference values for weighted LOESS fits from R's loess(weights = w),
# which implements the same local-regression method with prior weights: the
# weights enter every local fit (multiplied into the robustness weights of
# the symmetric family), the residual scale (sum of w * residual^2) and the
# prediction standard errors. Gaussian and symmetric families, degree 1 and
# 2, one to two predictors, every surface and statistics mode.
# Run: Rscript loess_weighted.R <output folder>
# Writes weighted_cases.csv (one line per case), wcase_<id>.csv (x..., y,
# w, fit) and wpredict_<id>.csv (x..., fit, se, lower, upper).
args <- commandArgs(trailingOnly = TRUE)
out <- if (length(args)) args[1] else "."
aq <- na.omit(airquality)
aq$w <- aq$Solar.R / 100
tr <- trees
tr$w <- tr$Height / 10
# Weight 0 takes an observation out of every local fit while it still
# counts among the neighbours.
aqz <- aq
aqz$w[c(3, 10, 50)] <- 0
q <- quakes[1:500, ]
q$w <- q$stations / 10
cases <- list(
  list(id = "trw1", data = tr, x = c("Girth"), y = "Volume", degree = 2, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.75),
  list(id = "trw1s", data = tr, x = c("Girth"), y = "Volume", degree = 1, sym = TRUE, direct = FALSE, exact = FALSE, span = 0.75),
  list(id = "trw1d", data = tr, x = c("Girth"), y = "Volume", degree = 2, sym = FALSE, direct = TRUE, exact = TRUE, span = 0.5),
  list(id = "trw2", data = tr, x = c("Girth", "Height"), y = "Volume", degree = 1, sym = FALSE, direct = FALSE, exact = TRUE, span = 0.9),
  list(id = "aqw1s", data = aq, x = c("Temp"), y = "Ozone", degree = 1, sym = TRUE, direct = FALSE, exact = TRUE, span = 0.5),
  list(id = "aqw2", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 2, sym = FALSE, direct = FALSE, exact = TRUE, span = 0.75),
  list(id = "aqw2s", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 1, sym = TRUE, direct = FALSE, exact = FALSE, span = 0.5),
  list(id = "aqw2d", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 2, sym = FALSE, direct = TRUE, exact = FALSE, span = 0.75),
  list(id = "aqw2ds", data = aq, x = c("Temp", "Wind"), y = "Ozone", degree = 1, sym = TRUE, direct = TRUE, exact = TRUE, span = 0.6),
  list(id = "aqzw2s", data = aqz, x = c("Temp", "Wind"), y = "Ozone", degree = 2, sym = TRUE, direct = FALSE, exact = TRUE, span = 0.6),
  list(id = "qw500", data = q, x = c("lat", "long"), y = "depth", degree = 2, sym = FALSE, direct = FALSE, exact = FALSE, span = 0.3)
)
summary <- NULL
for (k in seq_along(cases)) {
  cs <- cases[[k]]
  dat <- cs$data
  n <- nrow(dat)
  surface <- if (cs$direct) "direct" else "interpolate"
  statistics <- if (cs$exact) "exact" else "approximate"
  trace.hat <- if (!cs$direct && n >= 500) "approximate" else "exact"
  form <- as.formula(paste(cs$y, "~", paste(cs$x, collapse = "+")))
  ctl <- function(fam) loess.control(surface = surface, statistics = statistics, trace.hat = trace.hat, cell = 0.2,
                                     iterations = if (fam == "symmetric") 5 else 4)
  fam <- if (cs$sym) "symmetric" else "gaussian"
  fit <- loess(form, data = dat, weights = w, span = cs$span, degree = cs$degree, family = fam, control = ctl(fam))
  tab <- cbind(dat[, cs$x, drop = FALSE], y = dat[[cs$y]], w = dat$w, fit = fitted(fit))
  names(tab) <- c(paste0("x", seq_along(cs$x)), "y", "w", "fit")
  write.table(format(tab, digits = 17), file.path(out, paste0("wcase_", cs$id, ".csv")),
              sep = ",", quote = FALSE, row.names = FALSE)
  probs <- c(0.1, 0.35, 0.6, 0.85)
  grid <- expand.grid(lapply(cs$x, function(v) quantile(dat[[v]], probs, names = FALSE)))
  names(grid) <- cs$x
  p <- predict(fit, grid, se = TRUE)
  pf <- as.vector(p$fit)
  ps <- as.vector(p$se.fit)
  if (cs$direct && cs$sym) {
    # A robust direct fit predicted with se = TRUE is refitted by R with the
    # robustness weights alone, without the prior weights, so that its
    # values differ from those without se and from its own fitted values at
    # the data; the engine's values are those of the fitted surface (prior
    # times robustness weights) either way: predict without se gives them.
    pf <- as.vector(predict(fit, grid))
    # As in loess_cases.R: a robust direct fit's standard errors from the
    # operator of the prior weights, scaled by the robust residual scale.
    g <- loess(form, data = dat, weights = w, span = cs$span, degree = cs$degree, family = "gaussian",
               control = ctl("gaussian"))
    ps <- as.vector(predict(g, grid, se = TRUE)$se.fit) / g$s * fit$s
  }
  if (any(dat$w == 0)) {
    # R's standard errors are NaN with a weight of 0 (0 / 0 for the
    # observation's share, which is 0: it has no say in any local fit). A
    # weight of 1e-12 in its place gives them to within far less than the
    # tolerance of the comparison.
    tiny <- dat
    tiny$w[tiny$w == 0] <- 1e-12
    ft <- loess(form, data = tiny, weights = w, span = cs$span, degree = cs$degree, family = fam, control = ctl(fam))
    ps <- as.vector(predict(ft, grid, se = TRUE)$se.fit) / ft$s * fit$s
  }
  df <- fit$one.delta^2 / fit$two.delta
  tq <- qt(0.975, df)
  pt <- data.frame(grid, fit = pf, se = ps, lower = pf - tq * ps, upper = pf + tq * ps, row.names = NULL)
  names(pt) <- c(paste0("x", seq_along(cs$x)), "fit", "se", "lower", "upper")
  write.table(format(pt, digits = 17), file.path(out, paste0("wpredict_", cs$id, ".csv")),
              sep = ",", quote = FALSE, row.names = FALSE)
  # Share of the weighted variation about the weighted mean that the fit
  # explains, as the command's summary gives it for the symmetric family.
  y <- dat[[cs$y]]
  ybar <- sum(dat$w * y) / sum(dat$w)
  r2 <- 1 - sum(dat$w * (y - fitted(fit))^2) / sum(dat$w * (y - ybar)^2)
  summary <- rbind(summary, data.frame(case = k, d = length(cs$x), degree = cs$degree, symmetric = as.integer(cs$sym),
    direct = as.integer(cs$direct), exact = as.integer(cs$exact), span = cs$span, n = n,
    enp = fit$enp, s = fit$s, onedelta = fit$one.delta, twodelta = fit$two.delta, trace = fit$trace.hat, r2 = r2))
}
write.table(format(summary, digits = 17), file.path(out, "weighted_cases.csv"), sep = ",", quote = FALSE,
            row.names = FALSE)
writeLines(sapply(cases, function(cs) cs$id), file.path(out, "weighted_case_ids.txt"))
