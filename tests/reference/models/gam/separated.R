# Under perfect separation a binomial fit leaves means of exactly 0 and 1.
# The log-likelihood and the Pearson chi-square hold each mean inside the
# odds the logit link takes (1e-4 .. 9999); here are both for such means,
# with R's dbinom for the likelihood.
# Writes tests/data/models/gam/separated.csv.
# Run: Rscript separated.R
out <- "../../../data/models/gam"
y <- c(0, 0, 1, 1, 0, 1, 0.25)
mu <- c(0, 1e-20, 0.3, 1, 1, 0.9999999, 0.5)
m <- pmin(pmax(mu, 1e-4 / (1 + 1e-4)), 9999 / (1 + 9999))
# A proportion's likelihood as the engine writes it: y ln m + (1 - y) ln(1 - m).
ll <- sum(suppressWarnings(ifelse(y == 0 | y == 1, dbinom(y, 1, m, log = TRUE), y * log(m) + (1 - y) * log(1 - m))))
x2 <- sum((y - m)^2 / (m * (1 - m)))
write.csv(data.frame(y = y, mu = sprintf("%.17g", mu)), file.path(out, "separated_means.csv"),
          row.names = FALSE, quote = FALSE)
write.csv(data.frame(loglik = sprintf("%.15g", ll), pearson = sprintf("%.15g", x2)),
          file.path(out, "separated.csv"), row.names = FALSE, quote = FALSE)
