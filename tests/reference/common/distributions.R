# Reference values of the probability distributions, from R's own
# implementations. Run from the repository root:
#   Rscript tests/reference/common/distributions.R
# Writes tests/data/common/*.csv (17 significant digits).
out <- "tests/data/common"
w <- function(df, name) {
  for (col in names(df)) df[[col]] <- sprintf("%.17g", df[[col]])
  write.csv(df, file.path(out, name), row.names = FALSE, quote = FALSE)
}

g <- expand.grid(x = c(0.01, 0.5, 1, 2.5, 3.841459, 7.3, 15, 30, 60),
                 df = c(1, 2, 3, 5, 10, 25, 50))
g$lower <- pchisq(g$x, g$df)
g$upper <- pchisq(g$x, g$df, lower.tail = FALSE)
w(g, "chisq.csv")

g <- expand.grid(t = c(-4, -1.5, 0, 0.3, 1, 2.228139, 3.5, 6),
                 df = c(1, 2, 3, 4, 7, 10, 30, 101, 1000))
g$cdf <- pt(g$t, g$df)
g$p2 <- 2 * pt(-abs(g$t), g$df)
w(g, "t.csv")

g <- expand.grid(f = c(0.2, 1, 2.5, 4.964603, 9),
                 df1 = c(1, 2, 3, 7),
                 df2 = c(1, 4, 10, 30))
g$cdf <- pf(g$f, g$df1, g$df2)
g$upper <- pf(g$f, g$df1, g$df2, lower.tail = FALSE)
w(g, "f.csv")

g <- data.frame(x = c(1e-5, 0.01, 0.03, 0.5, 1, 1.5, 2, 2.5, 3, 7.25, 12.9, 13, 20.5, 34.5, 100, 1e5, 1e12,
                      -0.01, -0.5, -2.5, -10.25, -40.3))
g$lgamma <- lgamma(g$x)
w(g, "lgamma.csv")

g <- expand.grid(a = c(0.5, 1, 2.5, 10, 40), x = c(0.05, 0.7, 1.5, 4, 12, 45))
g$P <- pgamma(g$x, g$a)
g$Q <- pgamma(g$x, g$a, lower.tail = FALSE)
w(g, "pgamma.csv")

g <- data.frame(z = c(-3, 0.001, 0.5, 0.99, 1, 1.959964, 2.5, 4, 6, 8.5, 12, 20, 30))
g$p <- 2 * pnorm(-abs(g$z))
w(g, "pnorm2.csv")
