# The R side of PlotCommandsBench, on the files the benchmark writes:
#   Rscript bench/PlotCommandsPeer.R box|cusum|xy <file> <width> <height>
# prints the seconds of the computation, the seconds of the plot into a png
# device of that size, and the most memory R held (MB, from gc).
args <- commandArgs(TRUE)
what <- args[1]; d <- read.csv(args[2], stringsAsFactors = FALSE)
width <- as.integer(args[3]); height <- as.integer(args[4])
f <- tempfile(fileext = ".png")
invisible(gc(reset = TRUE))
if (what == "box") {
  # The box statistics per group: quantile(type = 7) with the extremes.
  compute <- system.time(s <- tapply(d$Value, d$Group, quantile, probs = c(0, .25, .5, .75, 1), type = 7))
  plot <- system.time({
    png(f, width = width, height = height)
    bxp(list(stats = do.call(cbind, s), n = as.vector(table(d$Group)), names = names(s)), las = 2)
    dev.off()
  })
} else if (what == "cusum") {
  # Three variables per group in date order: deviations from the mean,
  # scaled by sqrt(q / (2N - 2)), summed; one panel per group.
  date <- as.Date(d$Date, "%d/%m/%Y")
  compute <- system.time({
    sums <- lapply(split(seq_len(nrow(d)), d$Site), function(rows) {
      rows <- rows[order(date[rows])]
      sapply(c("A", "B", "C"), function(v) {
        y <- d[[v]][rows]; q <- sum(diff(y)^2)
        cumsum((y - mean(y)) / sqrt(q / (2 * length(y) - 2)))
      })
    })
  })
  plot <- system.time({
    png(f, width = width, height = height)
    par(mfrow = c(5, 4))
    for (g in names(sums)) {
      rows <- which(d$Site == g)
      matplot(sort(date[rows]), sums[[g]], type = "l", lty = 1, main = paste("Group", g), xlab = "Date", ylab = "")
    }
    dev.off()
  })
} else {
  compute <- system.time(NULL)
  plot <- system.time({
    png(f, width = width, height = height)
    plot(d$X, d$Y)
    dev.off()
  })
}
unlink(f)
cat(compute[["elapsed"]], plot[["elapsed"]], sum(gc()[, 6]), "\n")
