# A binomial model of Titanic's survivors counted two ways: survivors out of
# the passengers of each class, sex and age (16 rows, two of them 0 of 0:
# the crew had no children) and 0/1 rows weighted by their frequency (32
# rows, 8 of weight 0). Both are glm(cbind(Survived, Total - Survived) ~
# ClassNo + Male + Adult). The classification tables and the ROC area count
# trials as the fit does: each row's survivors as observed 1s and the rest
# as observed 0s. The area takes the 21 cut-offs 0, 0.05, ..., 1 (predicted
# positive when the fitted share is at or above the cut-off) and the
# trapezoid rule; a table puts a row under predicted 1 when its share is
# above the cut-off. Kappa is Cohen's of each table.
# Writes tests/data/models/gam/titanic_trials.csv, titanic_weighted.csv and
# titanic_r.csv (coefficients in the program's order: ClassNo, Male, Adult,
# the constant; then the deviance and residual df, the table at 0.5 as
# observed 0 predicted 0, 0 1, 1 0, 1 1, the area and the kappa at
# 0.1 .. 0.9).
# Run from the repository root: Rscript tests/reference/models/gam/titanic_trials.R
out <- "tests/data/models/gam"
tt <- as.data.frame(Titanic)
tt$ClassNo <- as.integer(tt$Class)
tt$Male <- as.integer(tt$Sex == "Male")
tt$Adult <- as.integer(tt$Age == "Adult")
total <- aggregate(Freq ~ ClassNo + Male + Adult, tt, sum)
alive <- aggregate(Freq ~ ClassNo + Male + Adult, tt[tt$Survived == "Yes", ], sum)
counts <- data.frame(Survived = alive$Freq, Total = total$Freq, ClassNo = total$ClassNo, Male = total$Male,
                     Adult = total$Adult)
weighted <- data.frame(Survived = as.integer(tt$Survived == "Yes"), Freq = tt$Freq, ClassNo = tt$ClassNo,
                       Male = tt$Male, Adult = tt$Adult)
write.csv(counts, file.path(out, "titanic_trials.csv"), row.names = FALSE, quote = FALSE)
write.csv(weighted, file.path(out, "titanic_weighted.csv"), row.names = FALSE, quote = FALSE)
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
m <- glm(cbind(Survived, Total - Survived) ~ ClassNo + Male + Adult, binomial, counts, control = ctl)
m2 <- glm(Survived ~ ClassNo + Male + Adult, binomial, weighted, weights = Freq, control = ctl)
stopifnot(all(abs(coef(m) - coef(m2)) < 1e-8))
p <- predict(m, counts, type = "response")
ones <- counts$Survived
zeros <- counts$Total - counts$Survived
table_at <- function(c) c(sum(zeros[p <= c]), sum(zeros[p > c]), sum(ones[p <= c]), sum(ones[p > c]))
kappa_of <- function(t) {
  n <- sum(t)
  po <- (t[1] + t[4]) / n
  pe <- ((t[1] + t[2]) * (t[1] + t[3]) + (t[3] + t[4]) * (t[2] + t[4])) / n^2
  (po - pe) / (1 - pe)
}
cuts <- (0:20) / 20
sens <- sapply(cuts, function(c) sum(ones[p >= c]) / sum(ones))
fpr <- sapply(cuts, function(c) sum(zeros[p >= c]) / sum(zeros))
auc <- abs(sum((sens[-1] + sens[-21]) / 2 * diff(fpr)))
f <- function(v) sprintf("%.15g", v)
b <- coef(m)
r <- data.frame(b_class = f(b[2]), b_male = f(b[3]), b_adult = f(b[4]), b_constant = f(b[1]),
                deviance = f(deviance(m)), residual_df = m$df.residual)
t05 <- table_at(0.5)
for (k in 1:4) r[[paste0("t", c("00", "01", "10", "11")[k])]] <- t05[k]
r$auc <- f(auc)
for (s in 1:9) r[[sprintf("kappa%d", s)]] <- f(kappa_of(table_at(s / 10)))
write.csv(r, file.path(out, "titanic_r.csv"), row.names = FALSE, quote = FALSE)
