# The peers of RegressionBench: reads the data the benchmark wrote (response
# in the last column) and prints the seconds and the peak megabytes that
# R's fit took. Usage: Rscript RegressionPeer.R <lm|step|rq25|lad> <file> [br|fn]
# (the last: rq's method, "br" when not given). Packages are loaded before
# the clock starts, so only the fit is timed.
args <- commandArgs(trailingOnly = TRUE)
method <- if (length(args) >= 3) args[3] else "br"
if (args[1] %in% c("rq25", "lad")) suppressMessages(library(quantreg))
d <- as.matrix(read.csv(args[2]))
y <- d[, ncol(d)]; X <- d[, -ncol(d), drop = FALSE]
invisible(gc(reset = TRUE))
t <- system.time({
  if (args[1] == "lm") {
    s <- summary(lm(y ~ X))
  } else if (args[1] == "step") {
    # Efroymson's selection by F, F 4.0 to enter and 3.9 to drop, with
    # add1/drop1 on lm fits (R's step() judges by AIC).
    df <- data.frame(X, y = y); cur <- character(); all <- colnames(X)
    fit <- lm(y ~ 1, data = df)
    repeat {
      cand <- setdiff(all, cur); if (length(cand) == 0) break
      a <- add1(fit, scope = as.formula(paste("~", paste(all, collapse = "+"))), test = "F")
      fv <- a[-1, "F value"]; if (max(fv) < 4.0) break
      newest <- rownames(a)[-1][which.max(fv)]; cur <- c(cur, newest)
      fit <- lm(as.formula(paste("y ~", paste(cur, collapse = "+"))), data = df)
      repeat {
        others <- setdiff(cur, newest); if (length(others) == 0) break
        dr <- drop1(fit, scope = as.formula(paste("~", paste(others, collapse = "+"))), test = "F")
        fd <- dr[-1, "F value"]; if (min(fd) >= 3.9) break
        cur <- setdiff(cur, rownames(dr)[-1][which.min(fd)])
        fit <- lm(as.formula(paste("y ~", paste(cur, collapse = "+"))), data = df)
      }
    }
  } else {
    fit <- rq(y ~ X, tau = if (args[1] == "rq25") 0.25 else 0.5, method = method)
  }
})
cat(t[["elapsed"]], sum(gc()[, 6]), "\n")
