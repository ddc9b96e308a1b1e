# The estimated ARL(h) of a run set as a step function of h, from the runs'
# records (see engine.R): run i's length at h is the time of its first
# record whose level exceeds h. Run lengths are whole numbers, so every sum
# below is exact and the value on each piece is what getARL()'s formulas
# give for the same run lengths.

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

# Exact inversion: the first piece at or above h = from whose ARL is at or
# above target, as list(piece, h, below, step, at, belowPiece), or NULL if
# there is none.
# When that piece begins inside a cluster of levels, the piece above the
# whole cluster is taken, so that h is never within rounding of a level where
# runs signal; h is the middle of the piece. below is the ARL just below the
# jump that crosses the target (NA when the curve starts above it); step is
# TRUE when that jump is a true step (an atom); at is the level of the jump
# and belowPiece the piece just below it (NA with below).
.invertCurve <- function(curve, target, from = 0) {
  ok <- which(curve$ARL >= target & curve$upper > from)
  if (length(ok) == 0L) return(NULL)
  j <- ok[1L]
  same <- which(curve$cluster == curve$cluster[j] & curve$cluster > 0L)
  start <- if (length(same)) min(same) else j
  if (length(same)) j <- max(same)
  lo <- max(curve$h[j], from)
  up <- curve$upper[j]
  h <- if (is.finite(up)) lo + (up - lo) / 2 else lo
  below <- if (start > 1L && curve$h[start] > from) curve$ARL[start - 1L] else NA_real_
  list(piece = j, h = h, below = below,
       step = curve$atom[j] && !is.na(below), at = curve$h[start],
       belowPiece = if (is.na(below)) NA_integer_ else start - 1L)
}
