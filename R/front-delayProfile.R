# delayProfile(): the conditional expected delay CED(tau) = E(T - tau | T >
# tau) of one chart (h, k, p0; or a case mix of risk profiles, p0 a matrix
# with its weights, p1 the shift of each profile) after a shift to p1 at
# each change point of tau, from one set of nRep in-control runs continued under p1 from every
# change point they survive (R/design-delay.R, src/core/delay.cpp), and the
# steady-state delay where CED has settled; on a cluster the runs go in
# chunks on streams of their own (R/design-delay-cluster.R). Help page: man/delayProfile.Rd;
# methods in R/methods-delayProfile.R.
delayProfile <- function(h, k, p0, p1, nRep = 10000, tau = c(0, 10, 50, 100),
                         n = 1, maxRL = 25001, weights = NULL,
                         steadyTol = 0.01, cl = NULL, tol) {
  h <- .checkNumber(h, "h", lower = 0)
  k <- .checkNumber(k, "k", lower = 0)
  kind <- .p0Kind("delayProfile", p0)    # decided once (design-input.R)
  if (missing(p1)) stop("'p1' is missing: give the probabilities after the shift", call. = FALSE)
  named <- .modelNames(p0, p1)    # a named p1 in p0's order (model-names.R)
  if (kind == "mix") {
    # A case mix of risk profiles (model-mix.R); p1 shifts each profile.
    mix <- .mixDesign(p0, p1, weights, n)
    p0 <- mix$p0; p1 <- mix$p1
    n <- mix$n
    .checkAllowance(k, .allowanceP(p0), "k", n = n)
  } else {
    .noWeights(weights)
    p0 <- .checkProb(p0, "p0", allowZero = FALSE)
    .checkSameLength(named$p1, p0, "p1", "p0")
    p1 <- .checkProb(named$p1, "p1", allowZero = TRUE)
    n <- .checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
    .checkAllowance(k, p0, "k", n = n)
  }
  maxRL <- .checkMaxRL(maxRL)
  tau <- .checkDelayTaus(tau, maxRL)
  nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  steadyTol <- .checkNumber(.renamedArg("delayProfile", "tol", "steadyTol", if (!missing(tol)) tol,
                                       steadyTol, !missing(tol), !missing(steadyTol)),
                           "steadyTol", lower = 0)
  if (!is.null(cl)) .checkCluster(cl)
  if (kind == "fixed" && n == 1L) .warnNearAtom(h, k, p0)

  sim <- .delays(cl, h, k, p0, p1, tau, nRep, n, maxRL)
  est <- .delayEstimates(sim, tau, steadyTol)
  .delayResult(est, sim, h, k, .withNames(p0, named$cats),
               .withNames(p1, named$cats), nRep, n, maxRL, warn = TRUE)
}

# The classed result, with its warnings: change points that no run
# survived, continuations that reached the cap, a profile that has not
# settled by its last change point.
.delayResult <- function(est, sim, h, k, p0, p1, nRep, n, maxRL, warn = TRUE) {
  prof <- est$profile
  res <- .newResult("dorvikDelay", list(
    profile = prof, steady = est$steady, h = h, k = k, p0 = p0, p1 = p1,
    nRep = nRep, n = n, maxRL = maxRL, delays = sim$delay,
    signal = sim$signal, nObs = sim$draws))
  if (!warn) return(res)
  none <- prof$tau[prof$alive == 0L]
  if (length(none)) {
    warning(sprintf(paste0("no run was alive after tau = %s: CED is not estimated ",
                           "there; give a larger 'nRep' or 'h', or smaller change points"),
                    paste(none, collapse = ", ")), call. = FALSE)
  }
  if (any(prof$capped > 0L)) {
    warning(sprintf(paste0("for tau = %s some runs reached the cap of %d observations ",
                           "without a signal; CED there is underestimated"),
                    paste(prof$tau[prof$capped > 0L], collapse = ", "), maxRL),
            call. = FALSE)
  }
  if (isFALSE(est$steady$settled)) {
    warning(sprintf(paste0("CED(tau) has not settled by the last change point, ",
                           "tau = %d: it differs from the one before by more than ",
                           "the rule allows; the steady-state delay may be off: ",
                           "add later change points"), est$steady$tau), call. = FALSE)
  }
  res
}
