# arlCurve(): the estimated ARL at every h in [0, hMax] from one set of runs.
# Its help page is man/arlCurve.Rd (written by hand; keep the two in step).
arlCurve <- function(k, p0, p1 = p0, tau = 0, hMax, nRep = 10000, cl = NULL) {
  k <- checkNumber(k, "k", lower = 0)
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  checkAllowance(k, p0, "k")
  checkSameLength(p1, p0, "p1", "p0")
  p1 <- checkProb(p1, "p1", allowZero = TRUE)
  tau <- checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  if (missing(hMax)) stop("'hMax' is missing: give the largest h of the curve", call. = FALSE)
  hMax <- checkNumber(hMax, "hMax", lower = 0)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  if (!is.null(cl)) .checkCluster(cl)

  runs <- .runs(k, p0, p1, tau, nRep, cl = cl)
  runs$continue(hMax)
  curve <- .newCurve(.runsCurve(runs), runs, k, p0, p1, hMax)
  at <- .pieceAt(curve, hMax)
  if (curve$capped[at] > 0L) {
    warning(sprintf(paste0(
      "%d of %d runs reached the cap of %d observations at h = %s; the ARL ",
      "there is underestimated"), curve$capped[at], curve$n[at], .runCap,
      format(hMax, digits = 7)), call. = FALSE)
  }
  curve
}

# The classed curve, valid on [0, hMax].
.newCurve <- function(cv, runs, k, p0, p1, hMax) {
  structure(c(cv, list(hMax = hMax, k = k, p0 = p0, p1 = p1, tau = runs$tau,
                       nRep = runs$nRep, nObs = runs$nObs())),
            class = "dorvikCurve")
}
