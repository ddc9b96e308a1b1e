# A run set as the searches use it, serial or on a cluster: continue(hMax,
# nRuns) raises the level of the first nRuns runs (all for NA; returns the
# time points it simulated), records() gives
# every record so far as list(level, time, run), nObs() the time points
# simulated in all; size is the number of observations per time point. On a
# cluster the runs live on the workers in chunks
# (see runs-cluster.R); serially in one engine run set on the session's
# generator.
.runs <- function(k, p0, p1, tau, nRep, cl = NULL, seeds = NULL, size = 1L) {
  if (!is.null(cl)) return(.runsOnCluster(cl, k, p0, p1, tau, nRep, seeds, size))
  ptr <- .runsNew(k, p0, p1, tau, nRep, size)
  list(continue = function(hMax, nRuns = NA_integer_) .runsContinue(ptr, hMax, nRuns),
       records = function() .runsRecords(ptr),
       nObs = function() .runsObservations(ptr),
       nRep = nRep, tau = tau)
}

# The curve of a run set at its current level; of its first nRuns runs only
# when nRuns is given (records from runs$records(), or rec).
.runsCurve <- function(runs, nRuns = NULL, rec = runs$records()) {
  if (is.null(nRuns)) return(.curveFromRecords(rec, runs$nRep, runs$tau))
  keep <- rec$run <= nRuns
  .curveFromRecords(lapply(rec, `[`, keep), nRuns, runs$tau)
}
