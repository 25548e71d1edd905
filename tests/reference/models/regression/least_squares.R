# Reference values of the least-squares engine and the stepwise selection,
# from R's lm, add1 and drop1 on data sets that ship with R. Writes the
# data sets and the expected values into tests/data/models/regression/.
# Run from the repository root: Rscript tests/reference/models/regression/least_squares.R
out <- "tests/data/models/regression"
w <- function(x, name) write.csv(x, file.path(out, name), row.names = FALSE, quote = FALSE)
num <- function(x) format(x, digits = 17)

swiss2 <- swiss; names(swiss2) <- c("Fertility", "Agriculture", "Examination", "Education", "Catholic", "InfantMortality")
w(swiss2, "swiss.csv")
mt <- mtcars; w(mt, "mtcars.csv")
w(stackloss, "stackloss.csv")

# Coefficients, standard errors, t, P, R squared and adjusted R squared.
coefs <- function(fit, name) {
  s <- summary(fit)
  cf <- s$coefficients
  d <- data.frame(estimate = num(cf[, 1]), se = num(cf[, 2]), t = num(cf[, 3]), p = num(cf[, 4]))
  w(d, paste0(name, "_coef.csv"))
  w(data.frame(r2 = num(s$r.squared), adjr2 = num(s$adj.r.squared), n = nrow(fit$model)),
    paste0(name, "_fit.csv"))
}
coefs(lm(Fertility ~ ., data = swiss2), "swiss_full")
coefs(lm(mpg ~ wt + I(wt^2) + I(wt^3) + hp + I(hp^2), data = mt), "mtcars_poly")
coefs(lm(mpg ~ 0 + wt + hp + qsec, data = mt), "mtcars_noconst")

# Correlations of the swiss variables (rows and columns in data order).
w(as.data.frame(format(cor(swiss2), digits = 17)), "swiss_cor.csv")

# Stepwise sequences by F statistics, applying the selection rules of the
# program (R's step() judges by AIC and is no peer). Each line: the action
# (1 added, -1 dropped), the 1-based index of the candidate, and its F.
rss <- function(y, X, terms) {
  if (length(terms) == 0) return(sum((y - mean(y))^2))
  deviance(lm(y ~ X[, terms, drop = FALSE]))
}
fadd <- function(y, X, cur, j) {
  r0 <- rss(y, X, cur); r1 <- rss(y, X, c(cur, j)); df <- length(y) - length(cur) - 2
  (r0 - r1) / (r1 / df)
}
fdrop <- function(y, X, cur, j) {
  r1 <- rss(y, X, cur); r0 <- rss(y, X, setdiff(cur, j)); df <- length(y) - length(cur) - 1
  (r0 - r1) / (r1 / df)
}
forward <- function(y, X, fin) {
  cur <- c(); steps <- NULL
  repeat {
    cand <- setdiff(seq_len(ncol(X)), cur); if (length(cand) == 0) break
    f <- sapply(cand, function(j) fadd(y, X, cur, j))
    b <- which.max(f); if (f[b] < fin) break
    cur <- c(cur, cand[b]); steps <- rbind(steps, c(1, cand[b], f[b]))
  }
  steps
}
backward <- function(y, X, fout) {
  cur <- seq_len(ncol(X)); steps <- NULL
  repeat {
    if (length(cur) == 0) break
    f <- sapply(cur, function(j) fdrop(y, X, cur, j))
    b <- which.min(f); if (f[b] >= fout) break
    steps <- rbind(steps, c(-1, cur[b], f[b])); cur <- cur[-b]
  }
  steps
}
efroymson <- function(y, X, fin, fout) {
  cur <- c(); steps <- NULL
  repeat {
    cand <- setdiff(seq_len(ncol(X)), cur); if (length(cand) == 0) break
    f <- sapply(cand, function(j) fadd(y, X, cur, j))
    b <- which.max(f); if (f[b] < fin) break
    newest <- cand[b]; cur <- c(cur, newest); steps <- rbind(steps, c(1, newest, f[b]))
    repeat {
      others <- setdiff(cur, newest); if (length(others) == 0) break
      g <- sapply(others, function(j) fdrop(y, X, cur, j))
      d <- which.min(g); if (g[d] >= fout) break
      steps <- rbind(steps, c(-1, others[d], g[d])); cur <- setdiff(cur, others[d])
    }
  }
  steps
}
save_steps <- function(s, name) {
  d <- data.frame(action = s[, 1], term = s[, 2], f = num(s[, 3]))
  w(d, name)
}
Xs <- as.matrix(swiss2[, -1]); ys <- swiss2$Fertility
save_steps(forward(ys, Xs, 4.0), "swiss_forward.csv")
save_steps(backward(ys, Xs, 3.9), "swiss_backward.csv")
save_steps(efroymson(ys, Xs, 4.0, 3.9), "swiss_efroymson.csv")
Xm <- as.matrix(mt[, -1]); ym <- mt$mpg
save_steps(forward(ym, Xm, 4.0), "mtcars_forward.csv")
save_steps(backward(ym, Xm, 3.9), "mtcars_backward.csv")
save_steps(efroymson(ym, Xm, 4.0, 3.9), "mtcars_efroymson.csv")
# The final models' coefficients of the backward selection on mtcars.
sel <- setdiff(seq_len(ncol(Xm)), backward(ym, Xm, 3.9)[, 2])
coefs(lm(ym ~ Xm[, sel]), "mtcars_backward")
