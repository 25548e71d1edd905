# R's loess on the benchmark's data (bench/LoessBench.cpp): two predictors,
# degree 2, span 0.75, cell 0.2, gaussian, approximate statistics; the trace
# method the engine chooses (approximate from 500 observations).
data <- function(n) {
  i <- 0:(n - 1)
  x1 <- (i * 0.6180339887498949) %% 1 * 10
  x2 <- (i * 0.7548776662466927) %% 1 * 5
  y <- sin(x1) + cos(x2) + ((i * 0.5698402909980532) %% 1 - 0.5)
  data.frame(x1, x2, y)
}
run <- function(n, surface) {
  d <- data(n)
  ctl <- loess.control(surface = surface, statistics = "approximate",
                       trace.hat = if (surface == "interpolate") "approximate" else "exact", cell = 0.2)
  reps <- if (n > 20000 || surface == "direct") 1 else 5
  t <- system.time(for (k in seq_len(reps)) loess(y ~ x1 + x2, d, span = 0.75, degree = 2, control = ctl))
  cat(sprintf("%s n=%d: %.1f ms elapsed, %.1f ms CPU\n", surface, n, 1000 * t[["elapsed"]] / reps,
              1000 * (t[["user.self"]] + t[["sys.self"]]) / reps))
}
run(10000, "interpolate")
run(100000, "interpolate")
run(10000, "direct")
cat(grep("VmHWM", readLines("/proc/self/status"), value = TRUE), "\n")
