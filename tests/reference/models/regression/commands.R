# The data set and the expected result logs of the regression commands'
# end-to-end tests: lm, an add1/drop1 loop, cor and quantreg's rq compute
# every number, written as the program formats them with 2 decimals.
# Run from the repository root: Rscript tests/reference/models/regression/commands.R
library(quantreg)
out <- "tests/data/models/regression"
set.seed(19)
n <- 10
site <- rep(c("North|1", "South"), each = n)
flow <- round(runif(2 * n, 1, 20), 1)
temp <- round(rnorm(2 * n, 12, 3), 1)
cond <- round(rnorm(2 * n, 300, 40), 0)
nitrate <- round(0.5 + 0.12 * flow - 0.003 * flow^2 + 0.04 * temp + rnorm(2 * n, 0, 0.15), 2)
phosphate <- round(0.02 + 0.004 * flow + 0.0001 * cond + rnorm(2 * n, 0, 0.01), 3)
d <- data.frame(Site = site, Flow = flow, Temp = temp, Cond = cond, Nitrate = nitrate, Phosphate = phosphate)
# One row without a temperature: dropped as a missing value where Temp is used.
extra <- data.frame(Site = "North|1", Flow = 7.5, Temp = NA, Cond = 310, Nitrate = 1.2, Phosphate = 0.08)
file <- rbind(d[1:5, ], extra, d[6:(2 * n), ])
write.csv(file, file.path(out, "rivers.csv"), row.names = FALSE, quote = FALSE, na = "")

f2 <- function(x) sub("^-(0\\.00)$", "\\1", sprintf("%.2f", x))
lines <- character()
add <- function(kind, text) lines <<- c(lines, paste(kind, text))
heading <- "|clBlack|clWhite|taLeftjustify|[fsBold]|0"
block <- function(fit, names, dep, order = seq_along(names)) {
  s <- summary(fit); cf <- s$coefficients[order, , drop = FALSE]
  add(0, "")
  add(0, paste0("Dependent variable: ", dep, " N: ", nrow(fit$model), " R square: ", f2(s$r.squared),
                " Adjusted R square: ", f2(s$adj.r.squared)))
  add(1, "BeginTable|1")
  add(2, "Variable~Coefficient~Std Error~t-value~P(2 Tail)")
  for (i in seq_len(nrow(cf)))
    add(2, paste(names[order[i]], f2(cf[i, 1]), f2(cf[i, 2]), f2(cf[i, 3]), f2(cf[i, 4]), sep = "~"))
  add(3, "EndTable")
}
write_log <- function(name) { writeLines(lines, file.path(out, name)); lines <<- character() }
groups <- split(d, d$Site)
esc <- function(s) gsub("|", "\uE000", s, fixed = TRUE)

# 1. Linear regression of Phosphate and Nitrate (moved together, so they
#    arrive reversed) on Flow (order 2) and Temp by site, without stepwise
#    selection.
for (g in names(groups)) for (dep in c("Phosphate", "Nitrate")) {
  gd <- groups[[g]]
  add(0, ""); add(0, paste0("Group: ", esc(g), heading))
  block(lm(gd[[dep]] ~ Flow + I(Flow^2) + Temp, data = gd), c("Constant", "Flow", "Flow^2", "Temp"), dep)
}
write_log("command_regression.log")

# A group whose first dependent has no variability: it is dropped there
# and kept in the next group.
s2 <- data.frame(Site = rep(c("A", "B"), each = 6), x = c(1, 2, 4, 5, 7, 9, 2, 3, 5, 6, 8, 9),
                 y1 = c(rep(0, 6), 1.2, 1.9, 3.1, 3.8, 5.2, 5.4),
                 y2 = c(0.5, 0.9, 2.1, 2.4, 3.8, 4.1, 1.1, 1.4, 2.6, 2.9, 4.4, 4.2))
write.csv(s2, file.path(out, "singular.csv"), row.names = FALSE, quote = FALSE)
sg <- split(s2, s2$Site)
add(0, ""); add(0, paste0("Group: A", heading))
block(lm(y2 ~ x, data = sg$A), c("Constant", "x"), "y2")
for (dep in c("y1", "y2")) {
  add(0, ""); add(0, paste0("Group: B", heading))
  block(lm(sg$B[[dep]] ~ x, data = sg$B), c("Constant", "x"), dep)
}
write_log("command_singular.log")

# 2. Efroymson's stepwise selection of Nitrate on Flow, Temp and Cond over
#    both sites, F 4.0 to enter and 3.9 to drop. The newest term stands
#    first after the constant.
rss <- function(terms) if (length(terms) == 0) sum((d$Nitrate - mean(d$Nitrate))^2) else
  deviance(lm(d$Nitrate ~ as.matrix(d[, terms])))
cur <- c(); add(0, ""); add(0, ""); add(0, "Stepwise selection: F to enter = 4.0, F to drop = 3.9")
repeat {
  cand <- setdiff(c("Flow", "Temp", "Cond"), cur); if (length(cand) == 0) break
  f <- sapply(cand, function(j) { r1 <- rss(c(cur, j)); (rss(cur) - r1) / (r1 / (nrow(d) - length(cur) - 2)) })
  if (max(f) < 4.0) break
  b <- cand[which.max(f)]; cur <- c(b, cur); add(0, paste0(b, " added  F-to-enter = ", f2(max(f))))
  others <- cur[-1]
  if (length(others) > 0) {
    g <- sapply(others, function(j) { r1 <- rss(cur); (rss(setdiff(cur, j)) - r1) / (r1 / (nrow(d) - length(cur) - 1)) })
    stopifnot(min(g) >= 3.9)  # the data are chosen so that nothing leaves
  }
}
block(lm(as.formula(paste("Nitrate ~", paste(cur, collapse = "+"))), data = d), c("Constant", cur), "Nitrate")
write_log("command_stepwise.log")

# 3. Pearson correlation of Flow, Temp and Nitrate by site: the rows Temp
#    and Nitrate, the last column Flow.
for (g in names(groups)) {
  gd <- groups[[g]]; r <- cor(gd[, c("Temp", "Nitrate", "Flow")])
  add(0, ""); add(0, paste0("Group: ", esc(g), heading))
  add(0, ""); add(0, "Pearson correlation between variables"); add(1, "BeginTable|1")
  add(2, "~Temp~Nitrate~Flow")
  add(2, paste("Temp", f2(1), f2(r[1, 2]), f2(r[1, 3]), sep = "~"))
  add(2, paste("Nitrate", "", f2(1), f2(r[2, 3]), sep = "~"))
  add(3, "EndTable"); add(0, "")
}
write_log("command_correlation.log")

# 4. Least absolute deviations and the 0.25 quantile of Nitrate on Flow and
#    Temp by site, each block under its group's name (the status lines are
#    the engine's own verdict).
for (tau in c(-0.5, 0.25)) {
  for (g in names(groups)) {
    gd <- groups[[g]]
    fit <- rq(Nitrate ~ Flow + Temp, data = gd, tau = abs(tau), method = "br")
    add(0, ""); add(0, paste0("Group: ", esc(g), heading))
    add(0, if (tau < 0) paste0("Least absolute deviation regression", heading)
           else paste0(" Quantile regression for quantile ", f2(tau), heading))
    add(1, "BeginTable|1"); add(2, "Variable~Coefficient")
    cf <- coef(fit)
    for (i in 1:3) add(2, paste(c("Constant", "Flow", "Temp")[i], f2(cf[i]), sep = "~"))
    add(3, "EndTable"); add(0, "Successful solution")
    add(0, paste0("N = ", nrow(gd), " Sum of absolute residuals = ", f2(sum(abs(residuals(fit))))))
  }
  write_log(if (tau < 0) "command_lad.log" else "command_quantile.log")
}

# 5. Ozone on Temp, SolarR, Wind and Month grouped by Month (R's
#    airquality, with the month's name as the group column): Month has no
#    spread within a group, so every group is
#    fitted without it; once with all terms and once by Efroymson's
#    selection (F 4.0 to enter, 3.9 to drop), each against lm on the
#    group's complete rows.
aq <- airquality; names(aq)[2] <- "SolarR"; aq$MonthName <- month.abb[aq$Month]
write.csv(aq, file.path(out, "airquality.csv"), row.names = FALSE, quote = FALSE, na = "")
aqc <- na.omit(aq)
preds <- c("Temp", "SolarR", "Wind")
for (g in split(aqc, aqc$Month)) {
  add(0, ""); add(0, paste0("Group: ", g$MonthName[1], heading))
  block(lm(Ozone ~ Temp + SolarR + Wind, data = g), c("Constant", preds), "Ozone")
}
write_log("command_airquality.log")
for (g in split(aqc, aqc$Month)) {
  add(0, ""); add(0, paste0("Group: ", g$MonthName[1], heading))
  add(0, ""); add(0, "Stepwise selection: F to enter = 4.0, F to drop = 3.9")
  rss <- function(terms) if (length(terms) == 0) sum((g$Ozone - mean(g$Ozone))^2) else
    deviance(lm(g$Ozone ~ as.matrix(g[, terms])))
  cur <- c()
  repeat {
    cand <- setdiff(preds, cur); if (length(cand) == 0) break
    f <- sapply(cand, function(j) { r1 <- rss(c(cur, j)); (rss(cur) - r1) / (r1 / (nrow(g) - length(cur) - 2)) })
    if (max(f) < 4.0) break
    b <- cand[which.max(f)]; cur <- c(b, cur); add(0, paste0(b, " added  F-to-enter = ", f2(max(f))))
    repeat {
      others <- cur[-1]; if (length(others) == 0) break
      d <- sapply(others, function(j) { r1 <- rss(cur); (rss(setdiff(cur, j)) - r1) / (r1 / (nrow(g) - length(cur) - 1)) })
      if (min(d) >= 3.9) break
      w <- others[which.min(d)]; cur <- setdiff(cur, w); add(0, paste0(w, " dropped  F-to-drop  = ", f2(min(d))))
    }
  }
  if (length(cur) > 0)
    block(lm(as.formula(paste("Ozone ~", paste(cur, collapse = "+"))), data = g), c("Constant", cur), "Ozone")
}
write_log("command_airquality_stepwise.log")

# A dependent whose values are all equal in one group: with a constant in
# the model nothing is left to explain there (R gives NaN for R square, and
# rounding noise for everything else), so that group reports nothing and
# the other group is fitted as usual.
s3 <- data.frame(Site = rep(c("A", "B"), each = 6), x = c(1:6, 2, 3, 5, 6, 8, 9),
                 y = c(rep(0.1, 6), 1.2, 1.9, 3.1, 3.8, 5.2, 5.4))
write.csv(s3, file.path(out, "constant.csv"), row.names = FALSE, quote = FALSE)
sB <- s3[s3$Site == "B", ]
add(0, ""); add(0, paste0("Group: B", heading))
block(lm(y ~ x, data = sB), c("Constant", "x"), "y")
write_log("command_constant.log")
