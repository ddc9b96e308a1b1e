# The search for h on one set of runs: its checked setup, the climb of the
# runs to a rising level (.climb()), the exact inversion of their curve and
# the result (.hSearchRun()), the cap's logic, and the partial result of a
# search stopped half-way. Used by hSearch(), kSearch(), the adjusted
# design and referenceSize().

# The partial result of a search stopped by an interrupt or an error (see
# stoppedSearch()): the levels reached and the curve of the runs at the
# last level completed, no h.
.hSearchInterrupted <- function(s, state) {
  levels <- if (is.null(state$levels)) numeric(0L) else state$levels
  # The runs' curve as the interrupt left it (the run being continued was
  # saved as it stood), given for the levels completed.
  curve <- if (length(levels) && !is.null(state$runs)) {
    .newCurve(state$runs$curve(), state$runs, s$k, s$p0, s$p0, state$hMax, s$n)
  }
  # Without the curve (a cluster interrupted while its workers continued
  # the runs keeps them) the estimates the climb took at its levels.
  pr <- if (!is.null(curve)) .curveAt(curve, levels) else if (length(levels)) state$at
  history <- data.frame(h = levels, arl0 = if (is.null(pr)) numeric(0L) else pr$ARL,
                        SE = if (is.null(pr)) numeric(0L) else pr$SE,
                        capped = if (is.null(pr)) integer(0L) else pr$capped)
  onCluster <- length(levels) && !is.null(state$runs) && is.null(curve)
  .newResult(.hSearchClass(s), list(
    h = NA_real_, arl0 = NA_real_, SE = NA_real_, target = s$arl0,
    Lh = s$Lh, Uh = if (length(levels)) max(levels) else s$Lh,
    history = history, exact = FALSE, status = "interrupted",
    messages = character(0),
    kept = sprintf(paste0(
      "no h was found; the %d levels so far (up to h = %s, ARL %s) %s"),
      length(levels),
      format(if (length(levels)) max(levels) else s$Lh, digits = 6),
      format(if (nrow(history)) history$arl0[nrow(history)] else NA, digits = 6),
      if (onCluster) paste0("are kept; the curve of the runs is not (the ",
                            "runs stay on the cluster's workers, busy when ",
                            "the search stopped)") else
        "and the curve of the runs are kept"),
    arlBelow = NA_real_, stepAt = NA_real_, nProbes = nrow(history),
    nObs = if (!is.null(curve)) curve$nObs else if (onCluster) state$runs$nObs() else 0,
    k = s$k, p0 = s$p0,
    nRep = s$nRep, n = s$n, tol = s$tol, maxProbes = s$maxProbes,
    curve = curve))
}

# Checks every argument of a search for h before anything is simulated and
# returns them in the types the search uses.
.hSearchSetup <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                          tol = NULL, maxProbes = 50, n = 1, within = NULL,
                          alpha = NULL, arl0Given = TRUE, maxRL = .runCap,
                          capArg = TRUE) {
  k <- .checkNumber(k, "k", lower = 0)
  # The categories keep p0's names (model-names.R); the runs take plain doubles.
  if (!.isMix(p0) && !.isSchedule(p0)) {
    p0 <- .withNames(.checkProb(p0, "p0", allowZero = FALSE), .modelNames(p0)$cats)
  }
  n <- .checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
  if (.isSchedule(p0)) {
    .checkScheduleAllowance(k, p0)
  } else {
    .checkAllowance(k, .allowanceP(p0), "k", n = n)
  }
  maxRL <- .checkMaxRL(maxRL)
  alarm <- !is.null(within) || !is.null(alpha)
  if (!alarm) {
    # A target at or past the runs' cap cannot be estimated: say which cap,
    # and whether this call can raise it.
    if (is.numeric(arl0) && length(arl0) == 1L && is.finite(arl0) && arl0 >= maxRL) {
      stop(sprintf(paste0("'arl0' must be a single finite number > 1 and < %s, the ",
                          "runs' cap maxRL (an ARL that large cannot be estimated from ",
                          "runs cut there); got %s%s"), format(maxRL), format(arl0),
                   if (capArg) ": give a larger 'maxRL'" else
                     "; this design runs at that cap"), call. = FALSE)
    }
    arl0 <- .checkNumber(arl0, "arl0", lower = 1, upper = maxRL,
                        lowerInclusive = FALSE, upperInclusive = FALSE)
  }
  nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  Lh <- .checkNumber(Lh, "Lh", lower = 0)
  if (is.null(Uh)) {
    Uh <- Inf
  } else {
    Uh <- .checkNumber(Uh, "Uh", lower = 0)
    if (Uh <= Lh) {
      stop(sprintf("'Uh' must be greater than 'Lh' = %s; got %s",
                   format(Lh, digits = 15), format(Uh, digits = 15)),
           call. = FALSE)
    }
  }
  if (is.null(tol)) tol <- min(0.5, 1.5 / sqrt(nRep))
  tol <- .checkNumber(tol, "tol", lower = 0, upper = 1,
                     lowerInclusive = FALSE, upperInclusive = FALSE)
  maxProbes <- .checkWhole(maxProbes, "maxProbes", lower = 2, upper = 10000)
  s <- list(k = k, p0 = p0, arl0 = arl0, nRep = nRep, Lh = Lh, Uh = Uh, tol = tol,
            maxProbes = maxProbes, n = n, maxRL = maxRL, extraRuns = .extraRunsMax)
  .alarmSetup(s, within, alpha, arl0Given)   # design-alarm.R
}

# The next level of the climb from the current one, hMax, where the
# estimated ARL is A < target; the aim is min(target, 2 A). Two forecasts,
# the nearer one taken:
# - ARL(h) grows roughly exponentially in h: extrapolate log ARL with the
#   steepest of the slopes from the levels below within the last eightfold
#   rise of the ARL, or else the last level below (levels, arls: the levels
#   so far and the ARL at each, final once passed), up to hMax; a slope read
#   across a flat piece below a jump alone would overshoot, the steepest one
#   does not;
# - the runs' pending levels (each run's record above hMax, where it will
#   resume) show how many runs a higher level sets going again; each of
#   them is assumed to add as much as the runs set going by the last step
#   did (gain, per run), scaled by the growth of the ARL since then.
# A step always reaches the least pending level, so that it continues some
# run. While the ARL is below 2, or no slope can be read, the level moves to
# the median pending level, which costs little.
.nextLevel <- function(levels, arls, hMax, A, target, pending, gain = NA_real_) {
  aim <- min(target, 2 * A)
  s <- -Inf
  below <- which(levels < hMax * (1 - 0.01) & arls < A)
  if (A >= 2 && length(below)) {
    # Every level within the last eightfold rise, and at least the last one.
    j <- union(below[arls[below] >= A / 8], utils::tail(below, 1L))
    s <- max(log(A / arls[j]) / (hMax - levels[j]))
  }
  if (!(is.finite(s) && s > 0)) return(max(stats::median(pending), min(pending)))
  next1 <- hMax + log(aim / A) / s
  share <- if (is.finite(gain) && gain > 0) (aim - A) / gain else Inf
  next2 <- if (share < 1) stats::quantile(pending, share, names = FALSE) else Inf
  max(min(next1, next2), min(pending))
}

# The climb: nRep in-control runs continued to a rising level until the
# ARL at the level reaches the target (or the runs can go no higher). Each
# step is forecast by .nextLevel(), then tried on a pilot, the first
# nRep / 16 runs: they are continued to the forecast level first, and all
# runs then go to the least level where the pilot's curve, scaled to the
# whole set's ARL at the current level, reaches the aim. The pilot's runs
# are part of the set, so only their overshoot beyond the chosen level is
# spent in vain. Per level only the ARL there is computed (runs$at()); the
# whole curve once, at the end. Returns the curve, the levels and the last
# one; onLevel(ARL) is called after each level, and state keeps the levels
# and the runs for an interrupted search.
.climb <- function(runs, s, onLevel = NULL, state = NULL) {
  levels <- arls <- numeric(0L)
  hMax <- s$Lh
  gain <- NA_real_
  prev <- NULL
  nPilot <- if (runs$nRep >= 2L * .pilotMin) max(.pilotMin, runs$nRep %/% 16L) else 0L
  told <- isTRUE(s$quiet)   # no message of a step (an allowance tried, design-steps.R)
  if (!is.null(state)) state$runs <- runs
  repeat {
    # The first runs go first (the same records as continuing all at once:
    # the runs are continued in order), to see early whether the target is
    # beyond the cap's reach.
    if (nPilot > 0L) {
      runs$continue(hMax, nPilot)
      told <- .capEarly(runs$curve(nPilot), s, told)
    }
    .continueShown(runs, hMax, s, onLevel)
    tops <- runs$tops()
    est <- runs$at(hMax)
    A <- est$ARL
    levels <- c(levels, hMax)
    arls <- c(arls, A)
    if (!is.null(state)) {
      state$levels <- levels
      state$hMax <- hMax
      state$at <- rbind(state$at, data.frame(ARL = A, SE = est$SE, capped = est$capped))
    }
    if (!is.null(onLevel)) onLevel(.levelShown(s, runs, hMax, A))
    target <- .climbTarget(s, runs, hMax, A)    # s$arl0 unless on a false alarm
    if (A >= target) {
      # Runs paused within rounding above the level (at an atom of the
      # statistic): go past all of them, so that the piece holding the
      # returned h is clear of the atom.
      near <- tops[tops > hMax & tops <= hMax + .roundingGap * max(1, abs(hMax))]
      if (length(near) == 0L) break
      hMax <- max(near)
      next
    }
    if (!is.null(prev)) {
      # The runs set going by the last step: those that had paused at or
      # below this level.
      moved <- sum(prev$tops <= hMax)
      if (moved > 0L) gain <- (A - prev$A) * runs$nRep / moved * (A / prev$A)
    }
    pending <- tops[tops > hMax & is.finite(tops)]
    if (length(pending) == 0L || hMax >= s$Uh || length(levels) >= s$maxProbes) break
    prev <- list(h = hMax, A = A, tops = tops)
    # With a pilot the forecast may reach past the aim: the pilot decides.
    reach <- if (nPilot > 0L && A >= 2) .pilotReach * target else target
    nextH <- min(.nextLevel(levels, arls, hMax, A, reach, pending, gain), s$Uh)
    if (nPilot > 0L && A >= 2) {
      runs$continue(nextH, nPilot)
      pilot <- runs$curve(nPilot)
      Ap <- pilot$ARL[.pieceAt(pilot, hMax)]
      inv <- .invertCurve(pilot, min(target, 2 * A) * Ap / A, from = hMax)
      if (!is.null(inv) && is.finite(Ap) && Ap > 0) {
        nextH <- max(min(nextH, pilot$h[inv$piece]), min(pending))
      }
    }
    hMax <- nextH
  }
  list(curve = runs$curve(), levels = levels, hMax = hMax)
}

# Fewest runs of a pilot (see .climb()); smaller run sets climb without one.
# The forecast a pilot tries may aim .pilotReach times past the target.
.pilotMin <- 100L
.pilotReach <- 1.2

# Levels closer than this (relative) are one level up to rounding.
.roundingGap <- 1e-9

# Runs a checked search (from .hSearchSetup) and builds the result; stops
# when the target cannot be reached. seeds: chunk streams for a cluster.
.hSearchRun <- function(s, cl = NULL, onLevel = NULL, seeds = NULL,
                        state = NULL) {
  # The data's law: p0 itself, or (for the bootstrap of an adjusted limit)
  # another law under the same chart.
  law <- if (is.null(s$law)) s$p0 else s$law
  runs <- .runs(s$k, s$p0, law, 0L, s$nRep, cl = cl, seeds = seeds,
                size = s$n, maxRL = .inControlCap(s))
  climb <- .climb(runs, s, onLevel, state)
  main <- .newCurve(climb$curve, runs, s$k, s$p0, law, climb$hMax, s$n)
  if (!is.null(s$within)) return(.alarmResult(s, main, climb))
  at <- function(h) main$ARL[.pieceAt(main, h)]

  inv <- .invertCurve(main, s$arl0, from = s$Lh)
  if (is.null(inv)) {
    top <- at(climb$hMax)
    why <- .climbShort(s, climb, "the in-control ARL is only", format(top, digits = 6),
      sprintf(paste0("every run reached the cap of %d observations or ",
                     "signalled, and the in-control ARL is at most %s; ",
                     "choose a smaller 'arl0' or a larger 'maxRL'"), .capOf(s),
              format(max(main$ARL, na.rm = TRUE), digits = 6)))
    .unreachable(sprintf("the target arl0 = %s cannot be reached: %s",
                         format(s$arl0), why))
  }
  if (is.na(inv$below) && at(s$Lh) > s$arl0 * (1 + s$tol)) {
    # Where most runs reach the cap already at the lowest limit, the chart
    # barely signals with this k: no larger target can be designed (it is
    # capped too), only a smaller allowance helps.
    low <- .curveAt(main, s$Lh)
    capped <- s$Lh == 0 && isTRUE(low$capped > low$runs / 2)
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be reached: the in-control ARL at %s is ",
      "already %s; %s"), format(s$arl0),
      if (s$Lh == 0) "h = 0" else sprintf("Lh = %s", format(s$Lh, digits = 7)),
      format(at(s$Lh), digits = 6),
      if (capped) {
        sprintf(paste0("%d of %d runs reach the cap of %d observations there without a ",
                       "signal: with k = %s the chart barely signals, so choose a smaller 'k'"),
                low$capped, low$runs, .capOf(s), format(s$k, digits = 6))
      } else if (s$Lh == 0) "choose a larger 'arl0' or a smaller 'k'" else
        "choose a smaller 'Lh'"), atStart = TRUE)
  }
  # Noise just below a jump past the target: more runs decide between the
  # two pieces (see design-resolve.R).
  fin <- .resolveBelow(main, inv, runs, s, cl)
  curve <- fin$curve
  inv <- fin$inv
  j <- inv$piece
  # Capped runs count as maxRL time points, so every estimate is a lower
  # bound, low by about the capped share: the returned h is never too low,
  # but where runs are capped below it the crossing of the target cannot be
  # placed. Beyond the tolerance there (s$capTol where a caller needs only a
  # conservative limit) the target cannot be shown. Runs capped only above
  # the crossing, past a true step, leave it where it is.
  capShare <- curve$capped[j] / curve$runs[j]
  if (.capBelow(curve, j) > .capTol(s)) .capUnreachable(s, curve, inv)

  # A true step (an atom of the statistic) across the target whose jump is
  # more than the tolerance: the target cannot be hit exactly, even when the
  # ARL above the step is within the tolerance of it.
  past <- curve$ARL[j] > s$arl0 * (1 + s$tol)
  coarse <- !inv$step && !is.na(inv$below) && past
  inv$step <- inv$step && curve$ARL[j] > inv$below * (1 + s$tol)
  status <- if (inv$step) "step" else "converged"
  message <- if (is.na(fin$note)) character(0) else fin$note
  add <- function(text) message <<- c(message, text)
  if (inv$step) {
    add(sprintf(paste0(
      "the in-control ARL jumps across the target arl0 = %s at h = %s, a ",
      "true step of the chart's statistic: it is %s below and %s above; the ",
      "smallest h at or above the target is returned (conservative)"),
      format(s$arl0), format(inv$at, digits = 7),
      format(inv$below, digits = 5), format(curve$ARL[j], digits = 5)))
  } else if (coarse) {
    # A jump of single runs' lengths past the target: too few runs.
    add(sprintf(paste0(
      "the in-control ARL estimate jumps from %s to %s at h = %s, past the ",
      "target arl0 = %s by more than tol = %s, between the record levels of ",
      "single runs: too few runs to place h; raise 'nRep'"),
      format(inv$below, digits = 5), format(curve$ARL[j], digits = 5),
      format(inv$at, digits = 7), format(s$arl0), format(s$tol, digits = 3)))
  }
  # A capped run counts maxRL time points where it would have taken about
  # an ARL more (its rest is about geometric): the estimate is low by about
  # the capped share. Said only where that can matter against the SE.
  if (curve$capped[j] > 0L && capShare * curve$ARL[j] > .capMatters * curve$SE[j]) {
    add(sprintf(paste0(
      "%d of %d runs at the returned h reached the cap of %d observations; ",
      "its ARL estimate is low by about %s%% (%s SE)"), curve$capped[j], curve$runs[j],
      .capOf(s), format(100 * capShare, digits = 2),
      format(capShare * curve$ARL[j] / curve$SE[j], digits = 2)))
  }

  # The history: the levels of the climb on the set's curve, then the
  # returned h on the final one (with extra runs, see .resolveBelow()).
  pr <- .curveAt(main, climb$levels)
  fr <- .curveAt(curve, inv$h)
  history <- data.frame(h = c(climb$levels, inv$h), arl0 = c(pr$ARL, fr$ARL),
                        SE = c(pr$SE, fr$SE), capped = c(pr$capped, fr$capped))
  .newResult(.hSearchClass(s), list(
    h = inv$h, arl0 = curve$ARL[j], SE = curve$SE[j], target = s$arl0,
    Lh = max(curve$h[j], s$Lh), Uh = curve$upper[j], history = history,
    exact = !inv$step && !coarse, status = status,
    messages = message,
    arlBelow = inv$below, stepAt = if (inv$step) inv$at else NA_real_,
    nProbes = nrow(history), nObs = curve$nObs, k = s$k, p0 = s$p0,
    nRep = s$nRep, n = s$n, tol = s$tol, maxProbes = s$maxProbes,
    extraRuns = fin$extra, curve = curve))
}

# The capped share of the runs just below the crossing at piece j (below
# the whole cluster of a true step; the piece itself when nothing is below).
.capBelow <- function(curve, j) {
  start <- if (curve$cluster[j] > 0L) min(which(curve$cluster == curve$cluster[j])) else j
  if (start > 1L) curve$capped[start - 1L] / curve$runs[start - 1L] else
    curve$capped[j] / curve$runs[j]
}

# A cap's bias is told where it is at least this share of the SE.
.capMatters <- 0.5

.capTol <- function(s) if (is.null(s$capTol)) s$tol else s$capTol

# The error of a target beyond the cap's reach: where the curve (inv, on
# curve) crosses the target more than the tolerance of the runs reach the
# cap. first: the runs were the first of the set only (see .capEarly()).
.capUnreachable <- function(s, curve, inv, first = FALSE) {
  j <- inv$piece
  # Where the search starts already (a large 'Lh'), the start is to blame.
  atStart <- s$Lh > 0 && inv$h <= s$Lh
  # Where the ARL at h = 0 is above the target already, capped runs and
  # all, no target this low and no cap can be met: the chart barely
  # signals with this allowance. (Still an unreachable target to the
  # bootstrap, as before: only the words differ.)
  j0 <- .pieceAt(curve, 0)
  if (s$Lh == 0 && isTRUE(curve$ARL[j0] > s$arl0) && isTRUE(curve$capped[j0] > 0L)) {
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be reached: already at h = 0 the in-control ARL ",
      "is at least %s (%d of %s%d runs reach the cap of %d observations without a ",
      "signal): with k = %s the chart barely signals, so choose a smaller 'k'"),
      format(s$arl0), format(curve$ARL[j0], digits = 6), curve$capped[j0],
      if (first) "the first " else "", curve$runs[j0], .capOf(s),
      format(s$k, digits = 6)))
  }
  .unreachable(sprintf(paste0(
    "the target arl0 = %s cannot be reached: at %s already %d of %s%d ",
    "runs reach the cap of %d observations (ARL estimate %s), so an ARL ",
    "this large is underestimated by more than the tolerance tol = %s; ",
    "%s"), format(s$arl0),
    if (atStart) sprintf("h = Lh = %s, where the search starts,", format(s$Lh, digits = 6))
    else sprintf("h = %s", format(inv$h, digits = 6)),
    curve$capped[j], if (first) "the first " else "",
    curve$runs[j], .capOf(s), format(curve$ARL[j], digits = 6),
    format(.capTol(s), digits = 3),
    if (atStart) "choose a smaller 'Lh'" else "choose a smaller 'arl0' or a larger 'maxRL'"))
}

# The first runs of the set, continued to a level before the others, show
# early what the whole set will show at the end:
# - that the target lies beyond the cap's reach: so many of them reach the
#   cap below the crossing of the target that all runs would too (the
#   capped share's lower 3-sigma bound past twice the tolerance); the
#   search then stops there rather than take every run to the cap;
# - that the ARL jumps past the target at a true step into capped runs
#   (from about 1 to far beyond the target at d - 1 - k, say, where every
#   run's first observation lands): no h gives an ARL near the target, and
#   the rest of the search only estimates the ARL above the step; a message
#   says so at once, unless told already. Returns whether it was told.
.capEarly <- function(cv, s, told = FALSE) {
  if (!is.null(s$within)) return(told)
  inv <- .invertCurve(cv, s$arl0, from = s$Lh)
  if (is.null(inv)) return(told)
  j <- inv$piece
  bound <- function(p, m) p - 3 * sqrt(p * (1 - p) / m)
  below <- .capBelow(cv, j)
  if (cv$runs[j] >= .pilotMin / 2 && bound(below, cv$runs[j]) > 2 * .capTol(s)) {
    .capUnreachable(s, cv, inv, first = TRUE)
  }
  above <- cv$capped[j] / cv$runs[j]
  if (!told && inv$step && bound(above, cv$runs[j]) > 2 * s$tol &&
      cv$ARL[j] > 2 * s$arl0) {
    told <- TRUE
    message(sprintf(paste0(
      "the in-control ARL jumps at h = %s, a true step of the chart's ",
      "statistic, from %s to beyond %s (%d of the first %d runs reach the ",
      "cap of %d): no h gives an ARL near the target arl0 = %s with k = %s; ",
      "the search goes on only to estimate the ARL above the step (another ",
      "'k' avoids the step)"), format(inv$at, digits = 7),
      format(inv$below, digits = 4), format(cv$ARL[j], digits = 4),
      cv$capped[j], cv$runs[j], .capOf(s), format(s$arl0), format(s$k)))
  }
  told
}

# runs$continue(hMax) for a climb with a progress bar (onLevel): serially,
# in pieces of the set (the first runs first, as one call continues them, so
# the same records and draws), each sized to take about `every` seconds,
# with the bar shown the time points simulated per run after each: a search
# at its level has simulated about nRep x ARL. A false-alarm design's runs
# stop after its window, and a cluster's continue on the workers: at once.
.continueShown <- function(runs, hMax, s, onLevel, every = .showEvery) {
  if (is.null(onLevel) || !isTRUE(runs$serial) || !is.null(s$within)) {
    return(invisible(runs$continue(hMax)))
  }
  done <- 0
  piece <- min(runs$nRep, max(.pilotMin, runs$nRep %/% 64L))
  while (done < runs$nRep) {
    upTo <- min(runs$nRep, done + piece)
    t0 <- proc.time()[["elapsed"]]
    runs$continue(hMax, as.integer(upTo))
    took <- proc.time()[["elapsed"]] - t0
    if (upTo < runs$nRep) onLevel(runs$nObs() / runs$nRep)
    rate <- (upTo - done) / max(took, 1e-3)
    done <- upTo
    piece <- max(1, min(runs$nRep, floor(rate * every)))
  }
  invisible()
}

# Seconds between the progress bar's moves within a level (about).
.showEvery <- 1

# The classes of a search for h: every search result is a "dorvikSearch",
# a search for h a "dorvikHSearch", one on a false-alarm target (within,
# alpha) a "dorvikAlarmSearch" on top; a stopped search keeps its kind.
.hSearchClass <- function(s) {
  if (!is.null(s$within)) "dorvikAlarmSearch" else "dorvikHSearch"
}
