# The linear component of a Poisson fit: with the scale fixed at 1 glm's
# summary tests each coefficient with a normal z; with the overdispersion
# estimated (quasipoisson, Pearson's chi-square over the residual df) with
# Student's t on the residual df. occupationalStatus as counts, Freq on
# destination (a number, linear) and origin (a factor of 8 levels).
# Writes tests/data/models/gam/occupational.csv and poisson_z_r.csv: per
# coefficient in the program's column order (destination, origin 2..8, the
# constant) z, its P, quasipoisson's t and its P.
# Run from the repository root: Rscript tests/reference/models/gam/poisson_z.R
out <- "tests/data/models/gam"
os <- as.data.frame(occupationalStatus)
d <- data.frame(Freq = os$Freq, destination = as.integer(os$destination), origin = as.integer(os$origin))
write.csv(d, file.path(out, "occupational.csv"), row.names = FALSE, quote = FALSE)
ctl <- glm.control(epsilon = 1e-14, maxit = 100)
order <- c(2:9, 1)
p <- summary(glm(Freq ~ destination + factor(origin), poisson, d, control = ctl))$coefficients[order, ]
q <- summary(glm(Freq ~ destination + factor(origin), quasipoisson, d, control = ctl))$coefficients[order, ]
f <- function(v) sprintf("%.15g", v)
write.csv(data.frame(z = f(p[, 3]), p_z = f(p[, 4]), t = f(q[, 3]), p_t = f(q[, 4])),
          file.path(out, "poisson_z_r.csv"), row.names = FALSE, quote = FALSE)
