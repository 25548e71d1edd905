# Expected values of the eight variable transforms of an observation matrix.
# Run: Rscript transforms.R > ../../data/dataset/transforms.csv
x <- c(2.5, 4, 1, 7.25, 3)
y <- c(10, 0, -2, 5, 8)
tr <- function(v, code) {
  m <- mean(v); s <- sd(v); lo <- min(v); hi <- max(v)
  switch(code,
    1 / (1 + exp(-(v - m) / s)),
    ifelse(v > 0, sqrt(v), 0),
    ifelse(v > 0, v^(1/3), 0),
    (v - m) / s,
    v / hi,
    (v - lo) / (hi - lo),
    v^2,
    v^3)
}
cat("code,obs,x,y\n")
for (code in 1:8) {
  tx <- tr(x, code); ty <- tr(y, code)
  for (i in seq_along(x)) cat(sprintf("%d,%d,%.17g,%.17g\n", code, i - 1, tx[i], ty[i]))
}
