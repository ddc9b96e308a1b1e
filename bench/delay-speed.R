# The delay profile's engine routine of this build against a baseline
# build, in one run: ns per time point drawn (in-control and post-change
# draws together) of the routine behind delayProfile(), for the two charts
# of bench/delay.R at the change points 0, 10, 25, 50 (one observation per
# time point), a grouped chart (samples of 10) and a long profile of 200
# change points; and whether both builds give the same results, to the
# bit, under the same seed. Each repeat starts one R process per library,
# alternately, so that a change of the machine's load falls on both; the
# median of the repeats. ratio: this build's time over the baseline's.
#   R_LIBS=.lib Rscript --vanilla bench/delay-speed.R BASELINE_LIB [repeats]
# from the repository's root (it sources bench/builds.R),
# where BASELINE_LIB holds dorvik installed from the baseline's sources,
# e.g. `git archive main | tar -x -C /tmp/base` and `R CMD INSTALL
# --library=/tmp/base-lib /tmp/base`.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("give the baseline library as the first argument")
baseLib <- normalizePath(args[1L], mustWork = TRUE)
repeats <- if (length(args) >= 2L) as.integer(args[2L]) else 5L
thisLib <- find.package("dorvik", quiet = TRUE)
if (!length(thisLib)) stop("dorvik is not installed in this session's library")
thisLib <- dirname(thisLib)

cases <- list(
  list(name = "d = 4, k = 0.5, h = 7", h = 7, k = 0.5, p0 = rep(0.25, 4),
       p1 = c(0.4, 0.2, 0.2, 0.2), tau = c(0L, 10L, 25L, 50L), nRep = 100000L,
       size = 1L),
  list(name = "d = 5, k = 1, h = 30", h = 30, k = 1,
       p0 = c(0.5, 0.3, 0.1, 0.05, 0.05), p1 = c(0.4, 0.3, 0.1, 0.1, 0.1),
       tau = c(0L, 10L, 25L, 50L), nRep = 4000L, size = 1L),
  list(name = "d = 5, n = 10, k = 2, h = 15", h = 15, k = 2,
       p0 = c(0.5, 0.3, 0.1, 0.05, 0.05), p1 = c(0.4, 0.3, 0.1, 0.1, 0.1),
       tau = c(0L, 10L, 25L, 50L), nRep = 4000L, size = 10L),
  list(name = "d = 4, h = 7, 200 change points", h = 7, k = 0.5,
       p0 = rep(0.25, 4), p1 = c(0.4, 0.2, 0.2, 0.2), tau = 0:199,
       nRep = 4000L, size = 1L))

# One repeat of every case in a fresh process: ns per time point drawn, and
# the routine's whole result.
child <- function(cases) {
  library(dorvik)
  ns <- asNamespace("dorvik")
  lapply(cases, function(cs) {
    set.seed(11)
    t <- system.time(res <- ns$.delayRuns(cs$h, cs$k, cs$p0, cs$p1, cs$tau,
                                          cs$nRep, cs$size),
                     gcFirst = TRUE)[["elapsed"]]
    list(ns = 1e9 * t / res$draws, result = res)
  })
}

source(file.path("bench", "builds.R"))
runs <- alternate(repeats, baseLib, thisLib, child, cases)
base <- do.call(rbind, lapply(runs$base, function(round) vapply(round, `[[`, 0, "ns")))
this <- do.call(rbind, lapply(runs$this, function(round) vapply(round, `[[`, 0, "ns")))
same <- Reduce(`&`, Map(function(b, a) {
  mapply(function(x, y) identical(x$result, y$result), b, a)
}, runs$base, runs$this))
b <- apply(base, 2, stats::median)
a <- apply(this, 2, stats::median)
cat(sprintf("baseline: %s\nthis build: %s\nns per time point drawn, median of %d repeats\n",
            baseLib, thisLib, repeats))
cat(sprintf("%-34s %10s %10s %7s %10s\n", "case", "baseline", "this", "ratio", "identical"))
for (i in seq_along(cases)) {
  cat(sprintf("%-34s %10.1f %10.1f %7.3f %10s\n", cases[[i]]$name, b[i], a[i],
              a[i] / b[i], same[i]))
}
