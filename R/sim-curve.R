# The curve of a run set from its records, computed by the engine
# (curve.cpp), and the piece of it that holds a level.

# Distinct runs whose record levels agree within this relative distance form
# an atom of the chart's statistic (a true step of ARL(h)) once there are
# .atomRuns of them; rounding can give one run two records a few ulp apart,
# so runs are counted, not records.
.atomTol <- 1e-12
.atomRuns <- 3L

# The curve from records list(level, time, run) of nRep runs with change
# point tau and run cap maxRL, valid for h in [0, hEnd): hEnd is the least level of a record
# that ends a run's simulation above the level the runs were continued to.
# Returns list(h, upper, ARL, SE, runs, capped, atom, cluster, hEnd): piece j
# is [h[j], upper[j]) with runs[j] accepted runs (length >= tau) whose mean
# length counted from tau is ARL[j]; breakpoints within .atomTol of each
# other share a cluster number, and atom[j] says the cluster of h[j] is a
# true step of the chart's statistic. Computed by the engine (curve.cpp).
.curveFromRecords <- function(rec, nRep, tau = 0L, maxRL = .runCap) {
  .runsNamed(.Call(C_dorvik_curve$address, as.double(rec$level), as.integer(rec$time),
                   as.integer(rec$run), as.integer(nRep), as.integer(tau), .atomTol,
                   .atomRuns, as.integer(maxRL)))
}

# The same curve from parts of a run set (the chunks of a clustered one on
# each worker), each part's events sorted where it lives: the parts are
# merged rather than all records sorted here.
.curveFromParts <- function(parts, nRep, tau = 0L, maxRL = .runCap) {
  .runsNamed(.Call(C_dorvik_curve_merge$address, parts, as.integer(nRep),
                   as.integer(tau), .atomTol, .atomRuns, as.integer(maxRL)))
}

# Index of the piece holding each h (NA outside [0, hEnd)).
.pieceAt <- function(curve, h) {
  i <- findInterval(h, curve$h)
  i[!(h >= 0 & h < curve$hEnd)] <- NA_integer_
  i
}
