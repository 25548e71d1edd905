# Checks the numbers of the analysis command golden logs
# (tests/data/trend/analysis/*.log) against R: every table value is
# recomputed and compared at the logs' six decimals. Prints "ok" per log.
# Run: Rscript tests/reference/trend/analysis_commands.R
dir <- file.path(dirname(sub("--file=", "", grep("--file=", commandArgs(FALSE), value = TRUE))),
                 "../../data/trend/analysis")
tolerance <- 1.5e-6
log_rows <- function(name) {
  lines <- readLines(file.path(dir, name))
  rows <- lines[startsWith(lines, "2 ")]
  lapply(strsplit(substring(rows[-1], 3), "~", fixed = TRUE), identity)
}
check <- function(name, expected, actual) {
  bad <- which(abs(expected - actual) > tolerance)
  if (length(bad)) stop(sprintf("%s: row %d expected %.8g, log has %.8g", name, bad[1], expected[bad[1]], actual[bad[1]]))
}
# Benjamini-Hochberg without p.adjust's cap at 1 (the program keeps m p / k).
bh <- function(p) { m <- length(p); o <- order(p); a <- cummin(rev((m * p[o] / seq_len(m))))
  r <- numeric(m); r[o] <- rev(a); r }

# --- False discovery rate ---------------------------------------------------------
fdr <- read.csv(file.path(dir, "fdr.csv"), stringsAsFactors = FALSE)
rp <- function(r, n) if (n == 2) 1 else 2 * pt(-abs(r * sqrt((n - 2) / (1 - r^2))), n - 2)
fdr_case <- function(name, p, labels, r = NULL, n = NULL) {
  rows <- log_rows(name)
  got <- sapply(rows, function(x) x[1])
  i <- match(got, labels)
  if (anyNA(i) || length(i) != length(p)) stop(name, ": rows differ from the gathered values")
  k <- length(rows[[1]])
  check(name, p[i], as.numeric(sapply(rows, function(x) x[k - 1])))
  check(name, bh(p)[i], as.numeric(sapply(rows, function(x) x[k])))
  cat(name, "ok\n")
}
# A p-value of 1 counts as a test; values above 1 are no p-values.
keep <- !is.na(fdr$P) & fdr$P >= 0 & fdr$P <= 1
fdr_case("fdr_p.log", fdr$P[keep], as.character(which(keep)))
# Variable sample sizes: a blank size takes the row above's; |r| >= 1 and
# n <= 1 are left out.
n <- fdr$N; for (j in seq_along(n)) if (is.na(n[j])) n[j] <- n[j - 1]
keep <- abs(fdr$R) < 1 & n > 1
fdr_case("fdr_r.log", mapply(rp, fdr$R[keep], n[keep]), as.character(which(keep)))
keep <- abs(fdr$R) < 1
fdr_case("fdr_r12.log", sapply(fdr$R[keep], rp, n = 12), paste0(which(keep), "/R"))
k1 <- !is.na(fdr$P) & fdr$P <= 1; k2 <- !is.na(fdr$P2) & fdr$P2 <= 1
fdr_case("fdr_matrix.log", c(fdr$P[k1], fdr$P2[k2]), c(paste0(fdr$Site[k1], "/P"), paste0(fdr$Site[k2], "/P2")))

# --- Descriptive statistics ---------------------------------------------------------
st <- read.csv(file.path(dir, "stats.csv"), stringsAsFactors = FALSE)
st$Date <- as.Date(st$Date, "%d/%m/%Y")
lag1 <- function(x) if (length(x) > 1 && var(x) > 0) acf(x, lag.max = 1, plot = FALSE)$acf[2] else 0
stat_values <- function(x, lag = FALSE) {
  v <- c(length(x), min(x), max(x), mean(x), median(x), if (length(x) > 1) sd(x) else 0)
  if (lag) c(v, lag1(x)) else v
}
# Blocks of a log: the rows of each table, keyed by its heading.
log_tables <- function(name) {
  lines <- readLines(file.path(dir, name))
  tables <- list(); key <- NULL
  for (l in lines) {
    if (grepl("^0 Sample statistics for ", l)) key <- sub("\\|.*", "", sub("^0 Sample statistics for ", "", l))
    else if (startsWith(l, "2 ") && !is.null(key)) tables[[key]] <- c(tables[[key]], substring(l, 3))
  }
  tables
}
overall <- log_tables("stats_overall.log")
# The lag-1 autocorrelation pairs neighbouring rows only: a blank is a gap,
# as acf with na.pass has it.
lag1_gaps <- function(x) acf(x, lag.max = 1, plot = FALSE, na.action = na.pass)$acf[2]
for (v in c("Flow", "NO3")) {
  x <- st[[v]][!is.na(st[[v]])]  # row order, blanks left out
  got <- as.numeric(sub(".*~", "", overall[[v]]))
  check(paste("stats_overall.log", v), c(stat_values(x), lag1_gaps(st[[v]])), got)
}
cat("stats_overall.log ok\n")
# Two seasons from July; a season year begins in July.
st$SeasonYear <- as.integer(format(st$Date, "%Y")) - (as.integer(format(st$Date, "%m")) < 7)
st$Season <- ifelse(as.integer(format(st$Date, "%m")) >= 7, 1, 2)
st$Group <- ifelse(tolower(st$Site) == "up", "Up", st$Site)  # "up" joins the first-listed "Up"
annual <- log_tables("stats_annual.log")
names_stat <- c("Sample size", "Minimum", "Maximum", "Mean", "Median", "Standard deviation (denom. = n-1)")
for (g in c("Up", "Down")) for (v in c("Flow", "NO3")) {
  rows <- annual[[paste0(v, " for Group ", g)]]
  d <- st[st$Group == g & !is.na(st$Date) & !is.na(st[[v]]), ]
  for (k in seq_along(names_stat)) {
    start <- which(startsWith(rows, names_stat[k]))
    block <- rows[(start + 1):(start + length(unique(min(d$SeasonYear):max(d$SeasonYear))))]
    for (line in block) {
      cells <- strsplit(line, "~", fixed = TRUE)[[1]]
      for (s in 1:2) {
        x <- d[[v]][d$SeasonYear == as.integer(cells[1]) & d$Season == s]
        if (length(x) == 0) { if (cells[s + 1] != "-") stop("stats_annual.log: empty cell shows ", cells[s + 1]); next }
        check(paste("stats_annual.log", g, v, names_stat[k]), stat_values(x)[k], as.numeric(cells[s + 1]))
      }
    }
  }
}
cat("stats_annual.log ok\n")

# --- Kruskal-Wallis ---------------------------------------------------------------------
kw <- read.csv(file.path(dir, "kw.csv"), stringsAsFactors = FALSE)
kw$Date <- as.Date(kw$Date, "%d/%m/%Y")
# The statistics rows of a log (the second table of each by-group).
kw_stats <- function(name) {
  lines <- readLines(file.path(dir, name))
  rows <- lines[grepl("^2 [^~]+~[0-9.]+~[0-9]+~[0-9.]+", lines) & !grepl("Grouping var", lines)]
  lapply(strsplit(substring(rows, 3), "~", fixed = TRUE), identity)
}
kw_check <- function(name, tests, adjusted = FALSE) {
  rows <- kw_stats(name)
  p <- sapply(tests, function(t) t$p.value)
  for (i in seq_along(tests)) {
    got <- as.numeric(rows[[i]][2:4])
    check(paste(name, i), c(tests[[i]]$statistic, tests[[i]]$parameter, p[i]), got)
    if (adjusted) check(paste(name, i, "adjusted"), bh(p)[i], as.numeric(rows[[i]][5]))
  }
  cat(name, "ok\n")
}
# Sites per plant, X then Y; blanks left out variable by variable.
tests <- list()
for (plant in c("North", "South")) for (v in c("X", "Y")) {
  d <- kw[kw$Plant == plant & !is.na(kw[[v]]), ]
  tests[[length(tests) + 1]] <- kruskal.test(d[[v]], factor(d$Site))
}
kw_check("kw_sites.log", tests, adjusted = TRUE)
# The split date: rows on or before 11 December 2010 form the first sample.
d <- kw[!is.na(kw$X), ]
kw_check("kw_date.log", list(kruskal.test(d$X, d$Date <= as.Date("2010-12-11"))))
x <- kw$X[!is.na(kw$X)]; y <- kw$Y[!is.na(kw$Y)]
kw_check("kw_two.log", list(kruskal.test(list(x, y))))

# --- Equivalence ------------------------------------------------------------------------
# One comparison from the Student t distribution: independent samples with
# the pooled standard error of t.test(var.equal = TRUE), paired samples
# through t.test(paired = TRUE);
# the two one-sided tests against the limits as in statsmodels' ttost.
eq_expected <- function(a, b, lower, upper, paired = FALSE, percent = FALSE, reference = 1) {
  if (paired) {
    tt <- t.test(a, b, paired = TRUE)
    diff <- mean(a - b); se <- sd(a - b) / sqrt(length(a)); df <- length(a) - 1
    stopifnot(abs(abs(tt$statistic) - abs(diff) / se) < 1e-9)
  } else {
    sets <- list(a, b); ref <- sets[[reference]]; other <- sets[[3 - reference]]
    tt <- t.test(other, ref, var.equal = TRUE)
    se <- tt$stderr; df <- unname(tt$parameter)
    diff <- mean(other) - mean(ref)
  }
  refmean <- mean(if (reference == 1) a else b)
  lo <- if (percent) refmean * lower / 100 else lower; up <- if (percent) refmean * upper / 100 else upper
  t0 <- abs(diff) / se
  cl <- 100 * pt((diff - lo) / se, df); cu <- 100 * pt((diff - up) / se, df)
  c(t = t0, df = df, p0 = 2 * pt(-t0, df), phi = max((100 - cl) / 100, cu / 100), phe = min((100 - cu) / 100, cl / 100),
    posterior = cl - cu)
}
# The blocks of a log: t,df, P0, PHi, PHe and the posterior of each table.
eq_blocks <- function(name) {
  lines <- readLines(file.path(dir, name))
  num <- function(l) as.numeric(sub("\\+.*", "", sub(".*(P = |~)", "", l)))
  starts <- grep("^2 t,df~", lines)
  lapply(starts, function(i) {
    td <- strsplit(sub("\\+.*", "", sub("^2 t,df~", "", lines[i])), ",")[[1]]
    v <- c(as.numeric(td), num(lines[i + 1]))
    if (i + 4 <= length(lines) && grepl("^2 H\\{\\\\sub i\\}", lines[i + 2])) v <- c(v, num(lines[i + 2]), num(lines[i + 3]), num(lines[i + 4]))
    v
  })
}
eq_check <- function(name, expected) {
  blocks <- eq_blocks(name)
  if (length(blocks) != length(expected)) stop(name, ": ", length(blocks), " tables")
  for (i in seq_along(blocks)) check(paste(name, i), expected[[i]][seq_along(blocks[[i]])], blocks[[i]])
  cat(name, "ok\n")
}
by_plant <- function(d, v) list(d[[v]][d$Plant == "North" & !is.na(d[[v]])], d[[v]][d$Plant == "South" & !is.na(d[[v]])])
eq_check("eq_plants_pct.log", lapply(c("X", "Y"), function(v) { s <- by_plant(kw, v)
  eq_expected(s[[1]], s[[2]], -10, 10, percent = TRUE) }))
both <- kw[!is.na(kw$X) & !is.na(kw$Y), ]  # pairs by row
eq_check("eq_paired.log", list(eq_expected(both$X, both$Y, -1, 1, paired = TRUE)))
fdr_sets <- list()
for (site in c("A", "B", "C")) for (v in c("X", "Y")) { s <- by_plant(kw[kw$Site == site, ], v)
  fdr_sets[[length(fdr_sets) + 1]] <- eq_expected(s[[1]], s[[2]], -1.5, 1.5) }
eq_check("eq_fdr.log", fdr_sets)
# Decisions under the false discovery rate: each hypothesis is rejected
# where its own P passes Benjamini-Hochberg at 0.05 (p.adjust "BH"), H0, He
# and Hi alike (tests/reference/trend/equivalence_fdr.R checks more cases).
eq_fdr_decisions <- function(name, expected) {
  lines <- readLines(file.path(dir, name))
  accept <- function(pattern) grepl("~Accept", lines[grep(pattern, lines)])
  reject0 <- grepl("~Reject", lines[grep("^2 H\\{\\\\sub 0\\}", lines)])
  hi <- accept("\\(inequivalence\\)"); he <- accept("\\(equivalence\\)")
  p <- function(key) sapply(expected, function(e) e[[key]])
  sig <- function(q) p.adjust(q, "BH") <= 0.05
  if (!identical(hi, !sig(p("phi"))) || !identical(he, !sig(p("phe"))) || !identical(reject0, sig(p("p0"))))
    stop(name, ": decisions differ from Benjamini-Hochberg")
  cat(name, "decisions ok\n")
}
eq_fdr_decisions("eq_fdr.log", fdr_sets)
tg <- read.csv(file.path(dir, "toothgrowth.csv"), stringsAsFactors = FALSE)
tg_sets <- lapply(c(0.5, 1, 2), function(d) { s <- tg[tg$dose == d, ]
  eq_expected(s$len[s$supp == "VC"], s$len[s$supp == "OJ"], -20, 20, percent = TRUE) })
eq_check("eq_toothgrowth_fdr.log", tg_sets)
eq_fdr_decisions("eq_toothgrowth_fdr.log", tg_sets)
d <- kw[!is.na(kw$X), ]
eq_check("eq_date.log", list(eq_expected(d$X[d$Date <= as.Date("2010-12-11")], d$X[d$Date > as.Date("2010-12-11")], 0, 0)))
