# Cost per simulated observation of a design with a case mix (p0 a matrix
# of M risk profiles, each observation drawing a profile, then its
# category) against the design at one fixed p0, side by side in one run:
# d = 5, 20000 runs continued to h = 9 (about 1.6e6 observations), M = 10^3
# and 10^5 distinct profiles, equally weighted and by weights (the alias
# table's second uniform); the median of 5 repeats. Printed: the setup of
# the run set (checks, merging repeated profiles, the alias table, the
# draw plans), the continuation per observation, and the whole arlCurve()
# call with 2000 runs per observation (its setup included).
#   Rscript bench/mix.R          (with dorvik installed, e.g. R_LIBS=.lib)
library(dorvik)
ns <- asNamespace("dorvik")

elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
repeats <- 5
d <- 5; k <- 1; hMax <- 9
p0 <- c(.3, .25, .2, .15, .1)

profiles <- function(M) {
  set.seed(M)
  # the fixed p0 moved on the logit scale by a random risk score per case
  risk <- rnorm(M, sd = 0.5)
  raw <- exp(outer(risk, seq(-1, 1, length.out = d)) + rep(log(p0), each = M))
  raw / rowSums(raw)
}

measure <- function(p, weights = NULL) {
  one <- function(r) {
    set.seed(r)
    setup <- elapsed({
      law <- if (is.matrix(p)) ns$.caseMix(p, NULL, weights)$p0 else p
      rs <- ns$.runsNew(k, law, law, 0L, 20000L)
    })
    run <- elapsed(nObs <- ns$.runsContinue(rs, hMax))
    call <- elapsed(cv <- arlCurve(k, p, hMax = hMax, nRep = 2000, weights = weights))
    c(setup = setup, perObs = 1e9 * run / nObs, call = 1e9 * call / cv$nObs)
  }
  apply(vapply(seq_len(repeats), one, numeric(3)), 1, stats::median)
}

base <- measure(p0)
cat(sprintf("%-26s %8s %10s %7s %12s %7s\n", "design", "setup s", "ns / obs",
            "ratio", "call ns/obs", "ratio"))
show <- function(what, m) {
  cat(sprintf("%-26s %8.3f %10.1f %7.2f %12.1f %7.2f\n", what, m[["setup"]],
              m[["perObs"]], m[["perObs"]] / base[["perObs"]], m[["call"]],
              m[["call"]] / base[["call"]]))
}
show("fixed p0", base)
for (M in c(1e3, 1e5)) {
  P <- profiles(M)
  for (weighted in c(FALSE, TRUE)) {
    w <- if (weighted) { set.seed(2); stats::rexp(M) }
    show(sprintf("M = %s%s", format(M, big.mark = ",", scientific = FALSE),
                 if (weighted) ", weighted" else ""), measure(P, w))
  }
}
