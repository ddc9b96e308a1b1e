# Cost per time point drawn of a delay profile on a case mix (p0 a matrix of
# M risk profiles, each time point drawing a profile, then its category;
# p1 every profile's odds of the last two categories doubled) against the
# delay profile at one fixed p0 (the mixes' profiles moved around it), side
# by side in one run: d = 5, k = 1, h = 9, change points 0, 10, 25, 50,
# 50000 runs; M = 10^3 and 10^5 distinct profiles, equally weighted and by
# weights (the alias table's second uniform); the median of 5 repeats of
# the engine's routine (setup of the mix excluded, the routine's own setup
# of the profiles' draws included). Also the design's steady state on the
# mix against the fixed p0's, to show what the mix changes.
#   R_LIBS=.lib Rscript --vanilla bench/delay-mix.R
library(dorvik)
ns <- asNamespace("dorvik")

elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
repeats <- 5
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

measure <- function(law0, law1) {
  one <- function(r) {
    set.seed(r)
    t <- elapsed(sim <- ns$.delayRuns(h, k, law0, law1, tau, nRep))
    c(perObs = 1e9 * t / sim$draws, draws = sim$draws,
      steady = ns$.delayEstimates(sim, tau)$steady$delay)
  }
  apply(vapply(seq_len(repeats), one, numeric(3)), 1, stats::median)
}

base <- measure(p0, shift(p0))
cat(sprintf("%-26s %12s %10s %7s %14s\n", "delay profile", "time points",
            "ns / tp", "ratio", "steady delay"))
show <- function(what, m) {
  cat(sprintf("%-26s %12.0f %10.1f %7.2f %14.2f\n", what, m[["draws"]],
              m[["perObs"]], m[["perObs"]] / base[["perObs"]], m[["steady"]]))
}
show("fixed p0", base)
for (M in c(1e3, 1e5)) {
  P <- profiles(M)
  for (weighted in c(FALSE, TRUE)) {
    w <- if (weighted) { set.seed(2); stats::rexp(M) }
    mix <- ns$.mixDesign(P, shift, w, 1L)
    show(sprintf("M = %s%s", format(M, big.mark = ",", scientific = FALSE),
                 if (weighted) ", weighted" else ""), measure(mix$p0, mix$p1))
  }
}
