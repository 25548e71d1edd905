# Forty 0/1 responses that x separates completely (0 up to x = 20, 1 above):
# the logistic regression's estimates do not exist, and R's glm stops
# without converging. Its null deviance is the model's "Total" row.
# Writes tests/data/models/gam/separated_fit.csv and separated_fit_r.csv.
# Run: Rscript separated_fit.R
out <- "../../../data/models/gam"
d <- data.frame(y = as.numeric(1:40 > 20), x = 1:40)
write.csv(d, file.path(out, "separated_fit.csv"), row.names = FALSE, quote = FALSE)
f <- suppressWarnings(glm(y ~ x, binomial, d))
write.csv(data.frame(null_deviance = sprintf("%.17g", f$null.deviance), converged = as.integer(f$converged)),
          file.path(out, "separated_fit_r.csv"), row.names = FALSE, quote = FALSE)

# Setosa against versicolor (iris, the first 100 rows): petal length
# separates them completely, and sepal width comes along as a second
# smooth term, so the fit has a non-linearity test.
# Writes tests/data/models/gam/separated_iris.csv.
iris2 <- iris[1:100, ]
write.csv(data.frame(y = as.numeric(iris2$Species == "versicolor"), petal = iris2$Petal.Length,
                     sepal = iris2$Sepal.Width),
          file.path(out, "separated_iris.csv"), row.names = FALSE, quote = FALSE)
