# Cost of catCusum() on long series: 10^6 labels (d = 5 and d = 20) and 10^6
# samples of 10 (d = 5), all in control, restarting after every signal. Side
# by side: the whole call (every check of the data, the engine, the result),
# the engine routine alone on the prepared data, and the floor of reading
# the data once in R (tabulate() of the labels, colSums() of the counts).
#   Rscript bench/monitor.R          (with dorvik installed, e.g. R_LIBS=.lib)
library(dorvik)

elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
repeats <- 5
nT <- 1e6

set.seed(1)
cases <- list(
  list(what = "labels", d = 5L, x = sample(5L, nT, TRUE)),
  list(what = "labels", d = 20L, x = sample(20L, nT, TRUE)),
  list(what = "counts n=10", d = 5L, x = t(rmultinom(nT, 10, rep(.2, 5)))))

engine <- function(x, p0, k, h) {
  if (is.matrix(x)) x <- t(x)
  .Call(dorvik:::C_dorvik_monitor$address, x, p0, k, h, TRUE, NULL, TRUE, 0)
}

cat(sprintf("%-12s %4s %9s %11s %9s %8s %10s %10s %8s\n", "data", "d",
            "points", "catCusum s", "engine s", "floor s", "call/floor",
            "engine ns", "signals"))
for (cs in cases) {
  p0 <- rep(1 / cs$d, cs$d)
  tChart <- tEngine <- tFloor <- numeric(repeats)
  for (r in seq_len(repeats)) {
    tChart[r] <- elapsed(res <- catCusum(cs$x, p0 = p0, k = 1, h = 25,
                                         restart = TRUE))
    tEngine[r] <- elapsed(engine(cs$x, p0, 1, 25))
    tFloor[r] <- elapsed(if (is.matrix(cs$x)) colSums(cs$x) else
      tabulate(cs$x, cs$d))
  }
  cat(sprintf("%-12s %4d %9.0f %11.3f %9.3f %8.3f %10.1f %10.1f %8d\n",
              cs$what, cs$d, nT, median(tChart), median(tEngine),
              median(tFloor), median(tChart) / median(tFloor),
              1e9 * median(tEngine) / nT, length(res$signals)))
}
