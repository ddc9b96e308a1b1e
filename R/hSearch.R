# hSearch(): the control limit h whose in-control ARL is a target arl0, on
# one set of runs. The runs are continued to a rising level hMax (see
# .climb()); the estimated curve ARL(h) is then inverted exactly. Its help
# page is man/hSearch.Rd (written by hand; keep the two in step).
hSearch <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                    tol = min(0.5, 1.5 / sqrt(nRep)), maxProbes = 50,
                    n = 1, cl = NULL, progress = dorvikProgress(),
                    reference = NULL, coverage = 0.9, nBoot = 200,
                    nRepBoot = 1000, pseudo = 0, within = NULL, alpha = NULL) {
  givenP0 <- !missing(p0) && !is.null(p0)
  if (givenP0 == !is.null(reference)) {
    stop(paste0("give either 'p0' (the in-control probabilities) or ",
                "'reference' (in-control data to estimate them from), not ",
                if (givenP0) "both" else "neither"), call. = FALSE)
  }
  if (!is.null(reference) && (!is.null(within) || !is.null(alpha))) {
    stop(paste0("'within' and 'alpha' (a false-alarm target) apply to a ",
                "given 'p0' only, not to a design from a reference sample"),
         call. = FALSE)
  }
  if (!is.null(reference)) {
    return(.hSearchAdjusted(k = k, reference = reference, arl0 = arl0,
                            nRep = nRep, Lh = Lh, Uh = Uh, tol = tol,
                            maxProbes = maxProbes, n = n, cl = cl,
                            progress = progress, coverage = coverage,
                            nBoot = nBoot, nRepBoot = nRepBoot,
                            pseudo = pseudo))
  }
  unused <- c(coverage = !missing(coverage), nBoot = !missing(nBoot),
              nRepBoot = !missing(nRepBoot), pseudo = !missing(pseudo))
  if (any(unused)) {
    stop(sprintf(paste0("%s applies only to a design from a reference ",
                        "sample: give 'reference' instead of 'p0'"),
                 sQuote(names(unused)[unused][1L], FALSE)), call. = FALSE)
  }
  s <- .hSearchSetup(k = k, p0 = p0, arl0 = arl0, nRep = nRep, Lh = Lh,
                     Uh = Uh, tol = tol, maxProbes = maxProbes, n = n,
                     within = within, alpha = alpha, arl0Given = !missing(arl0))
  progress <- checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  bar <- .searchBar(progress, s$arl0)
  on.exit(bar$close(), add = TRUE)
  state <- new.env(parent = emptyenv())
  res <- tryCatch(.hSearchRun(s, cl = cl, onLevel = bar$update, state = state),
                  interrupt = function(e) .hSearchInterrupted(s, state))
  if (!is.na(res$message)) warning(res$message, call. = FALSE)
  res
}

# The result of an interrupted search: the levels reached and the curve of
# the runs at the last level completed, no h.
.hSearchInterrupted <- function(s, state) {
  levels <- if (is.null(state$levels)) numeric(0L) else state$levels
  # The runs' curve as the interrupt left it (the run being continued was
  # saved as it stood), given for the levels completed.
  curve <- if (length(levels) && !is.null(state$runs)) {
    .newCurve(state$runs$curve(), state$runs, s$k, s$p0, s$p0, state$hMax, s$n)
  }
  pr <- if (is.null(curve)) NULL else predict.dorvikCurve(curve, levels)
  history <- data.frame(h = levels, arl0 = if (is.null(pr)) numeric(0L) else pr$ARL,
                        SE = if (is.null(pr)) numeric(0L) else pr$SE,
                        capped = if (is.null(pr)) integer(0L) else pr$capped)
  structure(list(
    h = NA_real_, arl0 = NA_real_, SE = NA_real_, target = s$arl0,
    Lh = s$Lh, Uh = if (length(levels)) max(levels) else s$Lh,
    history = history, exact = FALSE, status = "interrupted",
    message = sprintf(paste0(
      "interrupted after %d levels (up to h = %s, ARL %s): no h was found; ",
      "the levels and the curve so far are in the result"), length(levels),
      format(if (length(levels)) max(levels) else s$Lh, digits = 6),
      format(if (nrow(history)) history$arl0[nrow(history)] else NA, digits = 6)),
    arlBelow = NA_real_, stepAt = NA_real_, nProbes = nrow(history),
    nObs = if (is.null(curve)) 0 else curve$nObs, k = s$k, p0 = s$p0,
    nRep = s$nRep, n = s$n, tol = s$tol, maxProbes = s$maxProbes,
    curve = curve),
    class = "dorvikHSearch")
}

# Checks every argument of a search for h before anything is simulated and
# returns them in the types the search uses.
.hSearchSetup <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                          tol = NULL, maxProbes = 50, n = 1, within = NULL,
                          alpha = NULL, arl0Given = TRUE) {
  k <- checkNumber(k, "k", lower = 0)
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  n <- checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
  checkAllowance(k, p0, "k", n = n)
  alarm <- !is.null(within) || !is.null(alpha)
  if (!alarm) {
    arl0 <- checkNumber(arl0, "arl0", lower = 1, upper = .runCap,
                        lowerInclusive = FALSE, upperInclusive = FALSE)
  }
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  Lh <- checkNumber(Lh, "Lh", lower = 0)
  if (is.null(Uh)) {
    Uh <- Inf
  } else {
    Uh <- checkNumber(Uh, "Uh", lower = 0)
    if (Uh <= Lh) {
      stop(sprintf("'Uh' must be greater than 'Lh' = %s; got %s",
                   format(Lh, digits = 15), format(Uh, digits = 15)),
           call. = FALSE)
    }
  }
  if (is.null(tol)) tol <- min(0.5, 1.5 / sqrt(nRep))
  tol <- checkNumber(tol, "tol", lower = 0, upper = 1,
                     lowerInclusive = FALSE, upperInclusive = FALSE)
  maxProbes <- checkWhole(maxProbes, "maxProbes", lower = 2, upper = 10000)
  s <- list(k = k, p0 = p0, arl0 = arl0, nRep = nRep, Lh = Lh, Uh = Uh, tol = tol,
            maxProbes = maxProbes, n = n)
  .alarmSetup(s, within, alpha, arl0Given)   # hSearch-alarm.R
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
  if (!is.null(state)) state$runs <- runs
  repeat {
    runs$continue(hMax)
    tops <- runs$tops()
    A <- runs$at(hMax)$ARL
    levels <- c(levels, hMax)
    arls <- c(arls, A)
    if (!is.null(state)) {
      state$levels <- levels
      state$hMax <- hMax
    }
    if (!is.null(onLevel)) onLevel(A)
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
                size = s$n)
  climb <- .climb(runs, s, onLevel, state)
  curve <- .newCurve(climb$curve, runs, s$k, s$p0, law, climb$hMax, s$n)
  if (!is.null(s$within)) return(.alarmResult(s, curve, climb))
  at <- function(h) curve$ARL[.pieceAt(curve, h)]

  inv <- .invertCurve(curve, s$arl0, from = s$Lh)
  if (is.null(inv)) {
    top <- at(climb$hMax)
    why <- if (climb$hMax >= s$Uh) {
      sprintf("at Uh = %s the in-control ARL is only %s; raise 'Uh'",
              format(s$Uh, digits = 6), format(top, digits = 6))
    } else if (length(climb$levels) >= s$maxProbes) {
      sprintf(paste0("after maxProbes = %d levels (up to h = %s) the ",
                     "in-control ARL is only %s; raise 'maxProbes'"),
              s$maxProbes, format(climb$hMax, digits = 6), format(top, digits = 6))
    } else {
      sprintf(paste0("every run reached the cap of %d observations or ",
                     "signalled, and the in-control ARL is at most %s; ",
                     "choose a smaller 'arl0'"), .runCap,
              format(max(curve$ARL, na.rm = TRUE), digits = 6))
    }
    .unreachable(sprintf("the target arl0 = %s cannot be reached: %s",
                         format(s$arl0), why))
  }
  j <- inv$piece
  if (is.na(inv$below) && at(s$Lh) > s$arl0 * (1 + s$tol) && s$Lh == 0) {
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be reached: the in-control ARL at h = 0 ",
      "is already %s; choose a larger 'arl0' or a smaller 'k'"),
      format(s$arl0), format(at(0), digits = 6)), atStart = TRUE)
  }
  # Capped runs count as 25001 observations, so every estimate is a lower
  # bound, low by about the capped share: the returned h is never too low,
  # but where runs are capped below it the crossing of the target cannot be
  # placed. Beyond the tolerance there (s$capTol where a caller needs only a
  # conservative limit) the target cannot be shown. Runs capped only above
  # the crossing, past a true step, leave it where it is.
  capShare <- curve$capped[j] / curve$n[j]
  start <- if (curve$cluster[j] > 0L) min(which(curve$cluster == curve$cluster[j])) else j
  capBelow <- if (start > 1L) curve$capped[start - 1L] / curve$n[start - 1L] else capShare
  if (capBelow > (if (is.null(s$capTol)) s$tol else s$capTol)) {
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be reached: at h = %s already %d of %d ",
      "runs reach the cap of %d observations (ARL estimate %s), so an ARL ",
      "this large is underestimated by more than the tolerance tol = %s; ",
      "choose a smaller 'arl0'"), format(s$arl0), format(inv$h, digits = 6),
      curve$capped[j], curve$n[j], .runCap, format(curve$ARL[j], digits = 6),
      format(s$tol, digits = 3)))
  }

  # A true step (an atom of the statistic) that crosses the target by more
  # than the tolerance means the target cannot be hit; a smaller one is
  # harmless.
  inv$step <- inv$step && curve$ARL[j] > s$arl0 * (1 + s$tol)
  status <- if (inv$step) "step" else "converged"
  message <- NA_character_
  if (inv$step) {
    message <- sprintf(paste0(
      "the in-control ARL jumps across the target arl0 = %s at h = %s, a ",
      "true step of the chart's statistic: it is %s below and %s above; the ",
      "smallest h at or above the target is returned (conservative)"),
      format(s$arl0), format(inv$at, digits = 7),
      format(inv$below, digits = 5), format(curve$ARL[j], digits = 5))
  }
  if (curve$capped[j] > 0L) {
    note <- sprintf(paste0(
      "%d of %d runs at the returned h reached the cap of %d observations; ",
      "its ARL estimate is low by about %s%%"), curve$capped[j], curve$n[j],
      .runCap, format(100 * capShare, digits = 2))
    message <- if (is.na(message)) note else paste0(message, "; ", note)
  }

  probes <- c(climb$levels, inv$h)
  pr <- predict.dorvikCurve(curve, probes)
  history <- data.frame(h = probes, arl0 = pr$ARL, SE = pr$SE,
                        capped = pr$capped)
  structure(list(
    h = inv$h, arl0 = curve$ARL[j], SE = curve$SE[j], target = s$arl0,
    Lh = max(curve$h[j], s$Lh), Uh = curve$upper[j], history = history,
    exact = !inv$step, status = status, message = message,
    arlBelow = inv$below, stepAt = if (inv$step) inv$at else NA_real_,
    nProbes = nrow(history), nObs = curve$nObs, k = s$k, p0 = s$p0,
    nRep = s$nRep, n = s$n, tol = s$tol, maxProbes = s$maxProbes,
    curve = curve),
    class = "dorvikHSearch")
}

# The error of a search whose target cannot be reached: an error of class
# "dorvikUnreachable", so that callers that can carry on without this one
# search (kSearch() over allowances, the bootstrap over replicates) catch
# this condition and no other. atStart: the ARL is above the target already
# at the lowest h (every h would do), rather than below it at the highest.
.unreachable <- function(message, atStart = FALSE) {
  stop(structure(class = c("dorvikUnreachable", "error", "condition"),
                 list(message = message, call = NULL, atStart = atStart)))
}

# A progress bar over the climb, moving with the work done: a search has
# simulated about nRep x ARL(level) observations, so the share of the work
# is the ARL reached over the target. Or nothing.
.searchBar <- function(progress, target, steps = 1L) {
  if (!progress) return(list(update = NULL, close = function() invisible()))
  pb <- utils::txtProgressBar(min = 0, max = 1, style = 3)
  list(update = function(A, step = 1L) {
         frac <- min(1, max(A, 0) / target)
         utils::setTxtProgressBar(pb, (step - 1 + frac) / steps)
       },
       close = function() close(pb))
}
