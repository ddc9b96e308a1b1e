# Cost per time point drawn of a delay profile on a case mix (p0 a matrix of
# M risk profiles, each time point drawing a profile, then its category;
# p1 every profile's odds of the last two categories doubled) against the
# delay profile at one fixed p0 (the mixes' profiles moved around it), for
# this build and a baseline build side by side in one run: d = 5, k = 1,
# h = 9, change points 0, 10, 25, 50, 50000 runs; M = 10^3 and 10^5
# distinct profiles, equally weighted and by weights (the alias table's
# second uniform). In each process the median of `inner` repeats of the
# engine's routine (setup of the mix excluded, the routine's own setup of
# the profiles' draws included); each round starts one R process per
# library, alternately, so that a change of the machine's load falls on
# both; the median over the rounds. Printed per build: ns per time point
# and its ratio to the fixed p0 of the same build (the figure the run
# sets' cost on a mix, bench/mix.R, compares with); then this build's time
# over the baseline's, and whether both give the same results and leave
# the same .Random.seed. Also the design's steady state on the mix, to
# show what the mix changes.
#   R_LIBS=.lib Rscript --vanilla bench/delay-mix.R BASELINE_LIB [rounds] [inner]
# from the repository's root (it sources bench/builds.R),
# where BASELINE_LIB holds dorvik installed from the baseline's sources,
# e.g. `git worktree add --detach /tmp/dm-base main && make -C /tmp/dm-base
# install` gives /tmp/dm-base/.lib.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("give the baseline library as the first argument")
baseLib <- normalizePath(args[1L], mustWork = TRUE)
rounds <- if (length(args) >= 2L) as.integer(args[2L]) else 3L
inner <- if (length(args) >= 3L) as.integer(args[3L]) else 5L
thisLib <- find.package("dorvik", quiet = TRUE)
if (!length(thisLib)) stop("dorvik is not installed in this session's library")
thisLib <- dirname(thisLib)

cases <- list(list(name = "fixed p0", M = 0, weighted = FALSE),
              list(name = "M = 1,000", M = 1e3, weighted = FALSE),
              list(name = "M = 1,000, weighted", M = 1e3, weighted = TRUE),
              list(name = "M = 100,000", M = 1e5, weighted = FALSE),
              list(name = "M = 100,000, weighted", M = 1e5, weighted = TRUE))

# One round of every case in a fresh process: ns per time point (median of
# `inner` repeats), the routine's result and .Random.seed after the first.
child <- function(input) {
  cases <- input$cases
  inner <- input$inner
  library(dorvik)
  ns <- asNamespace("dorvik")
  d <- 5; k <- 1; h <- 9
  tau <- c(0L, 10L, 25L, 50L)
  nRep <- 50000L
  p0 <- c(.3, .25, .2, .15, .1)
  shift <- oddsShift(c(1, 1, 1, 2, 2))
  profiles <- function(M) {
    set.seed(M)
    # the fixed p0 moved on the logit scale by a random risk score per case
    risk <- rnorm(M, sd = 0.5)
    raw <- exp(outer(risk, seq(-1, 1, length.out = d)) + rep(log(p0), each = M))
    raw / rowSums(raw)
  }
  lapply(cases, function(cs) {
    if (cs$M == 0) {
      law0 <- p0; law1 <- shift(p0)
    } else {
      w <- if (cs$weighted) { set.seed(2); stats::rexp(cs$M) }
      mix <- ns$.mixDesign(profiles(cs$M), shift, w, 1L)
      law0 <- mix$p0; law1 <- mix$p1
    }
    times <- numeric(inner)
    for (r in seq_len(inner)) {
      set.seed(r)
      times[r] <- system.time(sim <- ns$.delayRuns(h, k, law0, law1, tau, nRep),
                              gcFirst = TRUE)[["elapsed"]]
      if (r == 1L) { first <- sim; seed <- .Random.seed }
    }
    list(ns = 1e9 * stats::median(times) / first$draws, draws = first$draws,
         steady = ns$.delayEstimates(first, tau)$steady$delay,
         result = first, seed = seed)
  })
}

source(file.path("bench", "builds.R"))
runs <- alternate(rounds, baseLib, thisLib, child, list(cases = cases, inner = inner))
perCase <- function(side, what) {
  do.call(rbind, lapply(runs[[side]], function(round) vapply(round, `[[`, 0, what)))
}
base <- perCase("base", "ns")
this <- perCase("this", "ns")
# Same results and .Random.seed in every round.
same <- Reduce(`&`, Map(function(b, a) {
  mapply(function(x, y) identical(x$result, y$result) && identical(x$seed, y$seed), b, a)
}, runs$base, runs$this))
a <- runs$this[[1L]]
nsBase <- apply(base, 2, stats::median)
nsThis <- apply(this, 2, stats::median)

cat(sprintf("delay profile on a case mix: %d rounds (one process per build each), median of %d repeats in each\n",
            rounds, inner))
cat(sprintf("baseline: %s\nthis:     %s\n\n", baseLib, thisLib))
cat(sprintf("%-22s %11s %9s %7s %9s %7s %10s %6s %8s\n", "", "time points",
            "base ns", "x fixed", "this ns", "x fixed", "this/base", "same", "steady"))
for (i in seq_along(cases)) {
  cat(sprintf("%-22s %11.0f %9.1f %7.2f %9.1f %7.2f %10.3f %6s %8.2f\n",
              cases[[i]]$name, a[[i]]$draws, nsBase[i], nsBase[i] / nsBase[1L],
              nsThis[i], nsThis[i] / nsThis[1L], nsThis[i] / nsBase[i],
              if (same[i]) "yes" else "NO", a[[i]]$steady))
}
cat("\nx fixed: ns per time point over the fixed p0's of the same build;",
    "same: results and .Random.seed identical to the baseline's in every round\n")
