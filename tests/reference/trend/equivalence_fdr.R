# Decisions of the equivalence test of independent samples, with and
# without the false discovery rate, from R: each hypothesis (H0, He, Hi) is
# rejected where p.adjust(p, "BH") <= alpha over its own list of P values
# (p <= alpha without the adjustment), and the heading states the cut-off
# Benjamini-Hochberg used: the largest significant P ("or less"), else the
# first critical value alpha / m ("less than").
# Writes tests/data/trend/analysis/eq_fdr_decisions.txt:
#   case|group|H0|Hi|He|verdict      one line per comparison, report order
#   case|cutoff|sentence              the heading's adjusted-level lines
# Run: Rscript tests/reference/trend/equivalence_fdr.R
dir <- file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))),
                 "../../data/trend/analysis")
alpha <- 0.05

# How eq_groups.csv was made (eq_two_groups.csv is its groups G4 and G6):
# make_groups <- function() {
#   shifts <- c(0, 0.3, 2.5, 1.9, 3.5, 0.8, 0.2, 1.0); set.seed(82)
#   do.call(rbind, lapply(1:8, function(g) { s <- if (g == 8) 0.4 else 1
#     data.frame(Group = paste0("G", g), Site = rep(c("Up", "Down"), each = 8),
#                Value = round(c(rnorm(8, 10, s), rnorm(8, 10 + shifts[g], s)), 2)) }))
# }

# One comparison as the program computes it: the pooled standard error of
# t.test(var.equal = TRUE), the difference other - reference, and the two
# one-sided tests against the limits (statsmodels' ttost).
one <- function(ref, other, lower, upper, percent) {
  tt <- t.test(other, ref, var.equal = TRUE)
  se <- tt$stderr; df <- unname(tt$parameter); diff <- mean(other) - mean(ref)
  lo <- if (percent) mean(ref) * lower / 100 else lower
  up <- if (percent) mean(ref) * upper / 100 else upper
  cl <- pt((diff - lo) / se, df); cu <- pt((diff - up) / se, df)
  c(p0 = tt$p.value, phe = min(1 - cu, cl), phi = max(1 - cl, cu),
    first = mean(ref), second = mean(other))
}

verdict <- function(r0, e, i, names, means) {
  prefix <- if (r0) paste0(names[1], if (means[1] > means[2]) " is greater than " else " is less than ", names[2], ". ") else ""
  if (r0 && !e && i) return(paste0(prefix, "Strong evidence of a practically important difference"))
  if (r0 && e && i) return(paste0(prefix, "Moderate evidence of a practically important difference"))
  if (r0 && e && !i) return(paste0(prefix, "No practically important difference (difference may be trivial compared to the limits)"))
  if (!r0 && e && !i) return("No practically important difference")
  if (!r0 && e && i) return("Inconclusive")
  if (!r0 && !e && i) return("Difference may lie beyond the limits, though it is not significantly different from 0")
  "Equivalence and inequivalence both rejected: the significance level is too large for a reading"
}

cutoff <- function(hypothesis, p) {
  m <- length(p); o <- sort(p); k <- max(c(0, which(o <= seq_len(m) * alpha / m)))
  paste0("When adjusted, ", hypothesis, " hypothesis results with P of ",
         if (k) sprintf("%.6f or less", o[k]) else sprintf("less than %.6f", alpha / m),
         " were considered significant")
}

out <- character()
run_case <- function(name, data, value, set, group, lower, upper, percent) {
  names <- unique(data[[set]])  # order of first appearance; the first is the reference
  groups <- unique(data[[group]])
  r <- t(sapply(groups, function(g) { s <- data[data[[group]] == g, ]
    one(s[[value]][s[[set]] == names[1]], s[[value]][s[[set]] == names[2]], lower, upper, percent) }))
  for (fdr in c(FALSE, TRUE)) {
    method <- if (fdr) "BH" else "none"
    r0 <- p.adjust(r[, "p0"], method) <= alpha
    he <- !(p.adjust(r[, "phe"], method) <= alpha)
    hi <- !(p.adjust(r[, "phi"], method) <= alpha)
    label <- paste0(name, if (fdr) " fdr" else "")
    if (fdr) out <<- c(out, paste(label, "cutoff", cutoff("null", r[, "p0"]), sep = "|"),
                       paste(label, "cutoff", cutoff("equivalence", r[, "phe"]), sep = "|"),
                       paste(label, "cutoff", cutoff("inequivalence", r[, "phi"]), sep = "|"))
    for (j in seq_along(groups))
      out <<- c(out, paste(label, groups[j], if (r0[j]) "Reject" else "Fail to reject",
                           if (hi[j]) "Accept" else "Reject", if (he[j]) "Accept" else "Reject",
                           verdict(r0[j], he[j], hi[j], names, r[j, c("first", "second")]), sep = "|"))
  }
}

two <- read.csv(file.path(dir, "eq_two_groups.csv"), stringsAsFactors = FALSE)
eight <- read.csv(file.path(dir, "eq_groups.csv"), stringsAsFactors = FALSE)
tg <- read.csv(file.path(dir, "toothgrowth.csv"), stringsAsFactors = FALSE)
run_case("two", two, "Value", "Site", "Group", -1, 1, FALSE)
run_case("eight", eight, "Value", "Site", "Group", -1, 1, FALSE)
run_case("toothgrowth", tg, "len", "supp", "dose", -20, 20, TRUE)
writeLines(out, file.path(dir, "eq_fdr_decisions.txt"))
cat(out, sep = "\n")
