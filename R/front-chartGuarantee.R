# chartGuarantee(): what a chart already in use guarantees. Given its limit
# h, its allowance k and the reference its p0 was estimated from, a lower
# confidence bound for its true in-control ARL (and a two-sided interval),
# and with `within` an upper bound for its true P(RL <= within).
#
# The bootstrap of the adjusted design (R/design-boot.R), turned around:
# the target is the chart's own in-control ARL at the estimate, A^ (nRep
# runs, chart and data at the estimate p^). With p^ standing in for the
# truth, each replicate draws a reference from p^ and estimates it by the
# user's rule, giving a chart p*; .bootReplicate() finds its limit for A^
# when the data follow p^ and the ARL it shows there when they follow p*,
# over A^ its ratio. As in the design, only the first nFit references are
# simulated, log ratio is fitted as a quadratic in the estimate
# (.bootTerms()) and the quantiles are those of the fitted values of all
# nBoot references plus the residuals (.bootQuantile()). The design with
# target T raises the ARL at the estimate to T times the ratio's coverage
# quantile; so the chart, with A^ there, guarantees A^ over that quantile
# (the lower bound), and A^ over the quantiles at (1 -+ coverage) / 2 make
# the interval. The ratio depends on the target, so the bound solves
# T = A^ / q(T), from the replicates at A^ and at the first bound
# (.guaranteeSolve()). P(RL <= m) is bounded the same way by the
# false-alarm design's replicates, in the scale of an ARL.
#
# The two-sided intervals come from replicates of their own, read at the
# chart's own limit h rather than at a target: each of the first nFit
# references' charts runs at h with the data from p^ and from its own
# estimate, and their ratio stands for A^ over the true ARL of the chart
# in use, whose limit is fixed too (.guaranteeInterval()). The design's
# replicates condition on the target instead, which left the upper end
# short. The ratio's centre and spread move with the estimate they are
# read around, so it is studentised: a second level of replicates, drawn
# around each interval replicate's estimate (.guaranteeSecond()), shows
# how they move, and each replicate's log ratio is read as its pivot
# against the centre and scale its own estimate would show
# (.guaranteeStudent()); it may only widen the plain interval
# (.guaranteeInterval()). The helpers are in R/design-guarantee.R.

chartGuarantee <- function(h, k, reference, nRep = 10000, n = 1,
                           within = NULL, coverage = 0.9, nBoot = 1000,
                           nRepBoot = 300, nFit = NULL, pseudo = 0, cl = NULL,
                           progress = dorvikProgress()) {
  h <- .checkNumber(h, "h", lower = 0)
  k <- .checkNumber(k, "k", lower = 0)
  if (missing(reference)) .refuse("reference", "be given", NULL)
  est <- .reference(reference, pseudo = pseudo)
  n <- .checkWhole(n, "n", lower = 1)
  .checkAllowance(k, est$p0, "k", n = n)
  nRep <- .checkWhole(nRep, "nRep", lower = 100, upper = .Machine$integer.max)
  if (!is.null(within)) {
    within <- .checkWhole(within, "within", lower = 1, upper = .runCap - 2L)
  }
  b <- .bootFitSize(.bootSetup(coverage, nBoot, nRepBoot, nFit), length(est$p0))
  # Each tail of the two-sided interval needs 5 replicates beyond it too.
  least <- ceiling(10 / (1 - b$coverage) - 1e-9)
  if (b$nBoot < least) {
    stop(sprintf(paste0(
      "'nBoot' must be at least %d for coverage = %s (at least 5 replicates ",
      "beyond each end of the two-sided interval); got %d"),
      least, format(b$coverage), b$nBoot), call. = FALSE)
  }
  progress <- .checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  # The bounds and intervals (design-guarantee.R).
  .guarantee(h, k, est, b, nRep, n, within, cl, progress)
}
