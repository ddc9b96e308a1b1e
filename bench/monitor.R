# Cost of catCusum() on long series: 10^6 labels (d = 5 and d = 20) and 10^6
# samples of 10 (d = 5), all in control, next to the floor of reading the
# data once in R (tabulate() of the labels, colSums() of the counts). The
# chart's time includes every check of the data and building the result.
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

cat(sprintf("%-12s %4s %10s %12s %12s %8s %9s\n", "data", "d", "points",
            "catCusum s", "floor s", "ratio", "signals"))
for (cs in cases) {
  p0 <- rep(1 / cs$d, cs$d)
  tChart <- tFloor <- numeric(repeats)
  for (r in seq_len(repeats)) {
    tChart[r] <- elapsed(res <- catCusum(cs$x, p0 = p0, k = 1, h = 25,
                                         restart = TRUE))
    tFloor[r] <- elapsed(if (is.matrix(cs$x)) colSums(cs$x) else
      tabulate(cs$x, cs$d))
  }
  cat(sprintf("%-12s %4d %10.0f %12.3f %12.3f %8.1f %9d\n", cs$what, cs$d, nT,
              median(tChart), median(tFloor), median(tChart) / median(tFloor),
              length(res$signals)))
}
