# Cost per simulated observation of a design with a case mix (p0 a matrix
# of M risk profiles, each observation drawing a profile, then its
# category) against the design at one fixed p0, side by side in one run:
# arlCurve() in control to the same level, d = 5, nRep = 2000 runs, with
# M = 10^3 and 10^5 distinct profiles, equally weighted and by weights
# (the alias table's second uniform), the median of 5 repeats.
#   Rscript bench/mix.R          (with dorvik installed, e.g. R_LIBS=.lib)
library(dorvik)

elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
repeats <- 5
d <- 5; k <- 1; hMax <- 9; nRep <- 2000
p0 <- c(.3, .25, .2, .15, .1)

profiles <- function(M) {
  set.seed(M)
  # the fixed p0 moved on the logit scale by a random risk score per case
  risk <- rnorm(M, sd = 0.5)
  raw <- exp(outer(risk, seq(-1, 1, length.out = d)) + rep(log(p0), each = M))
  raw / rowSums(raw)
}

perObs <- function(p, weights = NULL) {
  ns <- vapply(seq_len(repeats), function(r) {
    set.seed(r)
    t <- elapsed(cv <- arlCurve(k, p, hMax = hMax, nRep = nRep, weights = weights))
    1e9 * t / cv$nObs
  }, 0)
  stats::median(ns)
}

base <- perObs(p0)
cat(sprintf("%-28s %10s %10s\n", "design", "ns / obs", "ratio"))
cat(sprintf("%-28s %10.1f %10.2f\n", "fixed p0", base, 1))
for (M in c(1e3, 1e5)) {
  P <- profiles(M)
  for (weighted in c(FALSE, TRUE)) {
    w <- if (weighted) { set.seed(2); stats::rexp(M) }
    ns <- perObs(P, w)
    cat(sprintf("%-28s %10.1f %10.2f\n",
                sprintf("M = %s profiles%s", format(M, big.mark = ","),
                        if (weighted) ", weighted" else ""), ns, ns / base))
  }
}
