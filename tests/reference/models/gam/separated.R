# Under perfect separation a binomial fit leaves means of exactly 0 and 1.
# The log-likelihood and the Pearson chi-square hold each mean a machine
# epsilon away from 0 and 1 (as R's binomial family holds its means); here
# are both for such means, with R's dbinom for the likelihood.
# Writes tests/data/models/gam/separated.csv.
# Run: Rscript separated.R
out <- "../../../data/models/gam"
y <- c(0, 0, 1, 1, 0, 1, 0.25)
mu <- c(0, 1e-20, 0.3, 1, 1, 0.9999999, 0.5)
eps <- .Machine$double.eps
m <- pmin(pmax(mu, eps), 1 - eps)
# A proportion's likelihood as the engine writes it: y ln m + (1 - y) ln(1 - m).
ll <- sum(suppressWarnings(ifelse(y == 0 | y == 1, dbinom(y, 1, m, log = TRUE), y * log(m) + (1 - y) * log(1 - m))))
x2 <- sum((y - m)^2 / (m * (1 - m)))
write.csv(data.frame(y = y, mu = sprintf("%.17g", mu)), file.path(out, "separated_means.csv"),
          row.names = FALSE, quote = FALSE)
write.csv(data.frame(loglik = sprintf("%.15g", ll), pearson = sprintf("%.15g", x2)),
          file.path(out, "separated.csv"), row.names = FALSE, quote = FALSE)
