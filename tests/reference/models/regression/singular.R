# Which predictor columns are linear combinations of earlier ones, by the
# rank and pivot of R's qr() (no intercept, as the singular check has none),
# on mtcars with two constructed collinear columns.
# Run from the repository root: Rscript tests/reference/models/regression/singular.R
out <- "tests/data/models/regression"
X <- with(mtcars, cbind(disp, hp, wt, combo = 3 * wt - 0.5 * hp, qsec, half = disp / 2, drat))
write.csv(X, file.path(out, "collinear.csv"), row.names = FALSE, quote = FALSE)
q <- qr(X[, colnames(X) != "drat"])  # the predictors; drat is the response
dropped <- sort(q$pivot[-seq_len(q$rank)])
write.csv(data.frame(rank = q$rank, column = dropped), file.path(out, "collinear_qr.csv"),
          row.names = FALSE, quote = FALSE)
