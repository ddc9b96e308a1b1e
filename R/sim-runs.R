# A run set as the searches use it, serial or on a cluster: continue(hMax,
# nRuns) raises the level of the first nRuns runs (all for NA; returns the
# time points it simulated), records() gives every record so far as
# list(level, time, run), paths() the runs' paths (see .curvePaths), curve(nRuns) the curve of the first nRuns runs (all
# for NULL), at(h) the estimate at each h (list(ARL, SE, runs, capped)), tops() each run's running maximum (the level where it paused;
# +Inf once capped), nObs() the time points simulated in all; size is the
# number of observations per time point and maxRL the time points after
# which a run ends unsignalled (the cap). On a cluster the runs live on the
# workers in chunks (see sim-runs-cluster.R); serially in one engine run set on
# the session's generator.
.runs <- function(k, p0, p1, tau, nRep, cl = NULL, seeds = NULL, size = 1L,
                  maxRL = .runCap) {
  if (!is.null(cl)) {
    return(.runsOnCluster(cl, k, p0, p1, tau, nRep, seeds, size, maxRL))
  }
  ptr <- .runsNew(k, p0, p1, tau, nRep, size, maxRL)
  list(continue = function(hMax, nRuns = NA_integer_) .runsContinue(ptr, hMax, nRuns),
       records = function() .runsRecords(ptr),
       paths = function() .runsPaths(ptr),
       curve = function(nRuns = NULL) {
         .runsCurveOf(ptr, if (is.null(nRuns)) NA_integer_ else nRuns)
       },
       tops = function() .runsTops(ptr),
       at = function(h) .runsAt(ptr, h),
       nObs = function() .runsObservations(ptr),
       nRep = nRep, tau = tau, maxRL = maxRL, serial = TRUE)
}
