# Shared fixtures for the curve tests.
ns <- asNamespace("dorvik")
curveFromRecords <- ns$.curveFromRecords
invertCurve <- ns$.invertCurve

# Records as the engine reports them, from a list of runs, each a list of
# (level, time) pairs in time order.
recordsOf <- function(runs) {
  list(level = unlist(lapply(runs, function(r) vapply(r, `[[`, 0, 1L))),
       time = as.integer(unlist(lapply(runs, function(r) vapply(r, `[[`, 0, 2L)))),
       run = rep(seq_along(runs), lengths(runs)))
}

# A plain reading of the records, run by run: each run's length at h is the
# time of its first record above h; the mean over runs of length >= tau of
# the length less tau, with getARL()'s formula for the SE.
curveAt <- function(rec, h, tau = 0) {
  rl <- vapply(split(seq_along(rec$run), rec$run), function(i) {
    as.double(rec$time[i][which(rec$level[i] > h)[1L]])
  }, 0)
  x <- rl[rl >= tau] - tau
  n <- length(x)
  arl <- sum(x) / n
  c(ARL = arl, SE = sqrt((sum(x * x) / n - arl * arl) / n), n = n,
    capped = sum(rl[rl >= tau] == 25001))
}

# A fresh engine run set, continued to each level in turn.
engineRuns <- function(k, p0, p1 = p0, tau = 0L, nRep, levels) {
  rs <- ns$.runsNew(k, p0, p1, tau, nRep)
  for (h in levels) ns$.runsContinue(rs, h)
  rs
}
