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
# point tau, valid for h in [0, hEnd): hEnd is the least level of a record
# that ends a run's simulation above the level the runs were continued to.
# Returns list(h, upper, ARL, SE, n, capped, atom, cluster, hEnd): piece j
# is [h[j], upper[j]) with n[j] accepted runs (length >= tau) whose mean
# length counted from tau is ARL[j]; breakpoints within .atomTol of each
# other share a cluster number, and atom[j] says the cluster of h[j] is a
# true step of the chart's statistic.
.curveFromRecords <- function(rec, nRep, tau = 0L) {
  o <- order(rec$run, rec$time)
  level <- rec$level[o]; time <- as.double(rec$time[o]); run <- rec$run[o]
  n <- length(level)
  last <- c(run[-1L] != run[-n], TRUE)      # each run's last record
  first <- c(TRUE, run[-1L] != run[-n])
  if (sum(first) != nRep) stop("every run needs a record", call. = FALSE)
  hEnd <- min(level[last])

  # A run length's share of the sums: accepted runs only, counted from tau.
  part <- function(t) {
    ok <- t >= tau
    x <- ifelse(ok, t - tau, 0)
    cbind(n = ok, sum = x, sumsq = x * x, capped = ok & t == .runCap)
  }
  base <- colSums(part(time[first]))
  # At the level of each record but the last, the run's length moves on to
  # the time of its next record.
  ev <- which(!last & level < hEnd)
  delta <- part(time[ev + 1L]) - part(time[ev])
  lv <- level[ev]
  oe <- order(lv)
  lv <- lv[oe]; delta <- delta[oe, , drop = FALSE]; evRun <- run[ev][oe]
  keep <- if (length(lv)) c(lv[-1L] != lv[-length(lv)], TRUE) else logical(0L)
  cum <- delta
  if (nrow(delta) > 0L) cum[] <- apply(delta, 2L, cumsum)
  sums <- rbind(base, t(t(cum) + base)[keep, , drop = FALSE])
  h <- c(0, lv[keep])
  cnt <- sums[, "n"]
  arl <- sums[, "sum"] / cnt
  se <- sqrt((sums[, "sumsq"] / cnt - arl * arl) / cnt)
  arl[cnt == 0] <- NA_real_; se[cnt == 0] <- NA_real_
  cl <- .clusters(lv, evRun)
  list(h = h, upper = c(h[-1L], hEnd), ARL = unname(arl), SE = unname(se),
       n = as.integer(cnt), capped = as.integer(sums[, "capped"]),
       atom = c(FALSE, cl$atom[keep]), cluster = c(0L, cl$cluster[keep]),
       hEnd = hEnd)
}

# For sorted levels and their runs: clusters of levels within .atomTol
# (relative) of their neighbours, and whether each level's cluster holds
# records of at least .atomRuns distinct runs.
.clusters <- function(lv, runs) {
  if (length(lv) == 0L) return(list(cluster = integer(0L), atom = logical(0L)))
  gap <- c(TRUE, diff(lv) > .atomTol * pmax(abs(lv[-1L]), 1))
  cluster <- cumsum(gap)
  first <- !duplicated(cluster * (max(runs) + 1) + runs)   # a run once per cluster
  distinct <- tabulate(cluster[first], nbins = cluster[length(cluster)])
  list(cluster = cluster, atom = distinct[cluster] >= .atomRuns)
}

# Index of the piece holding each h (NA outside [0, hEnd)).
.pieceAt <- function(curve, h) {
  i <- findInterval(h, curve$h)
  i[!(h >= 0 & h < curve$hEnd)] <- NA_integer_
  i
}

# Exact inversion: the first piece at or above h = from whose ARL is at or
# above target, as list(piece, h, below, step), or NULL if there is none.
# When that piece begins inside a cluster of levels, the piece above the
# whole cluster is taken, so that h is never within rounding of a level where
# runs signal; h is the middle of the piece. below is the ARL just below the
# jump that crosses the target (NA when the curve starts above it); step is
# TRUE when that jump is a true step (an atom).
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
       step = curve$atom[j] && !is.na(below), at = curve$h[start])
}
