# arlCurve(): the estimated ARL at every h in [0, hMax] from one set of runs.
# Its help page is man/arlCurve.Rd (written by hand; keep the two in step).
arlCurve <- function(k, p0, p1 = p0, hMax, nRep = 10000, tau = 0, n = 1,
                     maxRL = 25001, weights = NULL,
                     method = c("auto", "runs", "cycles"), cl = NULL) {
  capGiven <- !missing(maxRL)
  k <- .checkNumber(k, "k", lower = 0)
  kind <- .p0Kind("arlCurve", p0)    # decided once (design-input.R)
  # The estimator: whole runs unless the cycles are asked for (a curve has
  # no target to say whether they gain); a schedule has no cycles.
  method <- .checkMethod(method)
  if (method == "cycles" && kind == "schedule") {
    stop(paste0("method = \"cycles\" does not apply to a schedule 'p0': its time ",
                "points are not alike, so its runs are not independent cycles"),
         call. = FALSE)
  }
  if (kind == "schedule") {
    # A known schedule (model-schedule.R): in control, its rows in order, runs
    # that end unsignalled after its last time point.
    .refuseGiven("schedule", c(p1 = !missing(p1), tau = !missing(tau),
                               n = !missing(n), weights = !is.null(weights),
                               maxRL = !missing(maxRL)))
    .checkScheduleAllowance(k, p0)
    if (missing(hMax)) stop("'hMax' is missing: give the largest h of the curve", call. = FALSE)
    hMax <- .checkNumber(hMax, "hMax", lower = 0)
    nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
    if (!is.null(cl)) .checkCluster(cl)
    runs <- .runs(k, p0, p0, 0L, nRep, cl = cl, maxRL = p0$periods + 1L)
    runs$continue(hMax)
    curve <- .newCurve(runs$curve(), runs, k, p0, p0, hMax)
    curve$method <- "runs"
    return(curve)
  }
  m <- .inControlShift(kind, k, p0, p1, !missing(p1), weights, n)
  p0 <- m$p0; p1 <- m$p1; n <- m$n; named <- m$named
  tau <- .checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  if (missing(hMax)) stop("'hMax' is missing: give the largest h of the curve", call. = FALSE)
  hMax <- .checkNumber(hMax, "hMax", lower = 0)
  nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  maxRL <- .checkMaxRL(maxRL)
  if (!is.null(cl)) .checkCluster(cl)
  if (method == "cycles") {
    if (tau != 0L || !identical(p1, p0)) {
      stop(paste0("method = \"cycles\" estimates the in-control curve (p1 = p0, ",
                  "tau = 0): after a change the runs are read whole"), call. = FALSE)
    }
    if (capGiven) {
      stop("'maxRL' applies to whole runs only (method = \"runs\"): cycles are not capped",
           call. = FALSE)
    }
    e <- .cyclesEstimate(k, p0, p0, n, hMax = hMax, relSE = 1 / sqrt(nRep), cl = cl)
    return(.cyclesCurve(e, k, .withNames(p0, named$cats), .withNames(p0, named$cats),
                        n, nRep))
  }

  runs <- .runs(k, p0, p1, tau, nRep, cl = cl, size = n, maxRL = maxRL)
  runs$continue(hMax)
  curve <- .newCurve(runs$curve(), runs, k, .withNames(p0, named$cats),
                     .withNames(p1, named$cats), hMax, n)
  curve$method <- "runs"
  at <- .pieceAt(curve, hMax)
  if (curve$capped[at] > 0L) {
    warning(sprintf(paste0(
      "%d of %d runs reached the cap of %d time points at h = %s; the ARL ",
      "there is underestimated"), curve$capped[at], curve$runs[at], maxRL,
      format(hMax, digits = 7)), call. = FALSE)
  }
  curve
}
