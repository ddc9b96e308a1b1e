# The estimated ARL(h) of a run set as a step function of h, from the runs'
# records (see sim-engine.R): run i's length at h is the time of its first
# record whose level exceeds h. Run lengths are whole numbers, so every sum
# below is exact and the value on each piece is what getARL()'s formulas
# give for the same run lengths.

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

# The classed curve, valid on [0, hMax].
# n: observations per time point (the argument n of the design functions;
# the curve's runs count the runs used on each piece); maxRL: the runs'
# cap. paths: the runs' records, from which the run-length distribution at
# any h is read (see front-runLengths.R). NULL without cv (the runs of a
# cluster that owes replies cannot be asked for it).
.newCurve <- function(cv, runs, k, p0, p1, hMax, n = 1L) {
  if (is.null(cv)) return(NULL)
  .newResult("dorvikCurve", c(cv, list(
    hMax = hMax, k = k, p0 = p0, p1 = p1, tau = runs$tau, nRep = runs$nRep,
    n = n, nObs = runs$nObs(), maxRL = .capOf(runs), paths = runs$paths())))
}

# A curve's run paths: every run's records in time order, runs one after
# another, as list(level, time, start): run i's records are
# start[i] .. start[i + 1] - 1. Within a run the levels never decrease
# (each record is a new maximum of its statistic), which is what
# .lengthsAt() relies on. 12 bytes per record.
.curvePaths <- function(rec, nRep) {
  o <- order(rec$run, method = "radix")     # stable: keeps time order
  list(level = rec$level[o], time = rec$time[o],
       start = c(1L, cumsum(tabulate(rec$run, nRep)) + 1L))
}

# Each run's length at h (its first record above h), NA for a run that has
# not passed h. Vectorised over the records: the first record above h in
# run i is start[i] plus the number of its records at or below h.
.lengthsAt <- function(paths, h) {
  below <- cumsum(c(0L, paths$level <= h))
  first <- paths$start[-length(paths$start)]
  end <- paths$start[-1L]
  at <- first + (below[end] - below[first])
  out <- rep(NA_integer_, length(first))
  ok <- at < end
  out[ok] <- paths$time[at[ok]]
  out
}

# The curve's estimate at each h (NA outside it): data.frame(h, ARL, SE,
# lower, upper, runs, capped), with normal limits at the given level.
.curveAt <- function(curve, h, level = 0.95) {
  i <- .pieceAt(curve, h)
  z <- stats::qnorm(1 - (1 - level) / 2)
  arl <- curve$ARL[i]; se <- curve$SE[i]
  data.frame(h = h, ARL = arl, SE = se, lower = arl - z * se,
             upper = arl + z * se, runs = curve$runs[i], capped = curve$capped[i])
}

# Why a climb ended short of its target: it reached Uh, or maxProbes
# levels, where the curve at its highest level shows `value` (said as in
# `shows`, "the in-control ARL is only"); else `last`.
.climbShort <- function(s, climb, shows, value, last) {
  if (climb$hMax >= s$Uh) {
    sprintf("at Uh = %s %s %s; raise 'Uh'", format(s$Uh, digits = 6), shows, value)
  } else if (length(climb$levels) >= s$maxProbes) {
    sprintf("after maxProbes = %d levels (up to h = %s) %s %s; raise 'maxProbes'",
            s$maxProbes, format(climb$hMax, digits = 6), shows, value)
  } else {
    last
  }
}
