# The search for h on a false-alarm probability: the smallest h at which
# the in-control probability of a signal within `within` time points,
# P(RL <= within), is at most alpha, on one set of runs, as hSearch(...,
# within =, alpha =) and kSearch(..., within =, alpha =) do it. The climb
# of the runs is the ARL search's (.climb() in front-hSearch.R); only its target
# differs (.climbTarget()), and the result is built here from the same
# curve. P(RL <= m) is non-increasing in h: a run's length at h never
# falls as h rises. Help page: man/hSearch.Rd.

# Checks within/alpha (both or neither; arl0 not given with them) and adds
# them to the checked search s. s$arl0 becomes the ARL a geometric run
# length with that false-alarm probability has, for the progress bar.
.alarmSetup <- function(s, within, alpha, arl0Given) {
  if (is.null(within) && is.null(alpha)) return(s)
  if (is.null(within) || is.null(alpha)) {
    stop(sprintf("give both 'within' and 'alpha' (a false-alarm probability within a number of time points); '%s' is missing",
                 if (is.null(within)) "within" else "alpha"), call. = FALSE)
  }
  if (arl0Given) {
    stop(paste0("give either 'arl0' (a target in-control ARL) or 'within' and ",
                "'alpha' (a false-alarm probability), not both"), call. = FALSE)
  }
  if (is.numeric(within) && length(within) == 1L && isTRUE(within >= .capOf(s))) {
    # A larger maxRL helps only where one can be given.
    longest <- .Machine$integer.max - 1L
    stop(sprintf(paste0("'within' = %s is not below the longest run simulated, ",
                        "maxRL = %s: %s"),
                 format(within), format(.capOf(s)),
                 if (within >= longest) {
                   sprintf("a design simulates at most %s time points (the largest 'maxRL'); give a 'within' below that",
                           format(longest, big.mark = ","))
                 } else "give a larger 'maxRL'"), call. = FALSE)
  }
  s$within <- .checkWhole(within, "within", lower = 1, upper = .capOf(s) - 1L)
  s$alpha <- .checkNumber(alpha, "alpha", lower = 0, upper = 1,
                         lowerInclusive = FALSE, upperInclusive = FALSE)
  s$arl0 <- min(-s$within / log1p(-s$alpha), .capOf(s) - 1)
  s
}

# The cap of a search's in-control runs: maxRL, or for a false-alarm design
# within + 1 time points. Whether a run signals within `within` is settled
# by its first `within` time points, so a run still going after them is a
# non-alarm at every h and is simulated no further; the one time point past
# the window keeps the capped runs' own record (at the cap) outside it. The
# runs' ARL is then only that of the lengths cut at within + 1: a lower
# bound of the in-control ARL.
.inControlCap <- function(s) {
  if (is.null(s$within)) .capOf(s) else s$within + 1L
}

# The ARL the climb aims at from the level hMax, where the ARL is A: the
# target arl0 of an ARL design. For a false-alarm design, A itself once
# P(RL <= within) <= alpha at hMax (so that the climb stops), else the ARL
# that would bring P down to alpha if the run length were geometric beyond
# the current level: -log(1 - P) scales as 1 / ARL.
.climbTarget <- function(s, runs, hMax, A) {
  if (is.null(s$within)) return(s$arl0)
  P <- .alarmAt(s, runs, hMax)
  if (P <= s$alpha) return(A)
  A * log1p(-.alarmShown(P, s$alpha, runs$nRep)) / log1p(-s$alpha)
}

# The share of the runs that signal within `within` at h.
.alarmAt <- function(s, runs, h) {
  .alarmHits(runs$paths(), s$within, h) / runs$nRep
}

# What the progress bar is shown after a level, on the scale of s$arl0: the
# ARL A there, or for a false-alarm design (whose runs stop after the
# window) the ARL of a geometric run length with the false-alarm
# probability reached, which is s$arl0 when it is alpha.
.levelShown <- function(s, runs, hMax, A) {
  if (is.null(s$within)) return(A)
  -s$within / log1p(-.alarmShown(.alarmAt(s, runs, hMax), s$alpha, runs$nRep))
}

# A share P of runs that signalled, kept below 1 for the geometric
# reading (half a run of N short of it), and for a P above alpha kept
# above alpha too: an alpha within half a run of 1 must still read as
# not yet met, so that the climb goes on.
.alarmShown <- function(P, alpha, N) {
  if (P <= alpha) return(P)
  min(P, 1 - min(0.5 / N, (1 - alpha) / 2))
}

# Each run's maximum statistic over its first m time points (0 if it has
# no record by then): the run signals within m at h exactly when it is
# above h.
.maxWithin <- function(paths, m) {
  upTo <- cumsum(c(0L, paths$time <= m))
  first <- paths$start[-length(paths$start)]
  end <- paths$start[-1L]
  n <- upTo[end] - upTo[first]
  out <- numeric(length(first))
  out[n > 0L] <- paths$level[(first + n - 1L)[n > 0L]]
  out
}

# The number of runs that signal within m at each h (in-control runs,
# tau = 0: every run counts).
.alarmHits <- function(paths, m, h) {
  M <- sort(.maxWithin(paths, m))
  length(M) - findInterval(h, M)
}

# The result of a false-alarm search from its climb: the curve inverted on
# the number of runs that signal within `within` (at most floor(alpha N)),
# with the ARL search's care at true steps.
.alarmResult <- function(s, curve, climb) {
  N <- curve$nRep
  hits <- .alarmHits(curve$paths, s$within, curve$h)
  most <- floor(s$alpha * N * (1 + 1e-12))
  byHits <- curve
  byHits$ARL <- -hits
  goal <- sprintf("P(RL <= %d) <= %s", s$within, format(s$alpha))
  P <- function(j) hits[j] / N
  inv <- .invertCurve(byHits, -most, from = s$Lh)
  if (is.null(inv)) {
    top <- P(.pieceAt(curve, climb$hMax))
    why <- .climbShort(s, climb, "the probability is still", format(top, digits = 4),
      sprintf(paste0("every run ran past %d time points or ",
                     "signalled, and the probability is at least %s at every h; ",
                     "choose a larger 'alpha' or a smaller 'within'"), s$within,
              format(min(hits / N), digits = 4)))
    .unreachable(sprintf("the target %s cannot be reached: %s", goal, why))
  }
  j <- inv$piece
  if (is.na(inv$below) && s$Lh == 0 && P(j) < s$alpha * (1 - s$tol)) {
    .unreachable(sprintf(paste0(
      "the target %s cannot be reached: already at h = 0 the probability ",
      "is %s; choose a smaller 'alpha' or a larger 'within'"), goal,
      format(P(j), digits = 4)))
  }
  inv$step <- inv$step && P(j) < s$alpha * (1 - s$tol)
  # The piece just below the jump that crosses the target, if any.
  below <- if (is.na(inv$below)) NA_integer_ else max(which(curve$h < inv$at))
  message <- character(0)
  if (inv$step) {
    message <- sprintf(paste0(
      "P(RL <= %d) jumps across the target alpha = %s at h = %s, a true ",
      "step of the chart's statistic: it is %s below and %s above; the ",
      "smallest h that meets the target is returned (conservative)"),
      s$within, format(s$alpha), format(inv$at, digits = 7),
      format(P(below), digits = 4), format(P(j), digits = 4))
  }
  probes <- c(climb$levels, inv$h)
  pr <- .curveAt(curve, probes)
  history <- data.frame(h = probes, arl0 = pr$ARL, SE = pr$SE,
                        capped = pr$capped,
                        falseAlarm = .alarmHits(curve$paths, s$within, probes) / N)
  p <- P(j)
  # arl0 (and the history's) is the mean of the run lengths cut at the
  # runs' cap, within + 1: a lower bound of the in-control ARL (arl0Lower).
  .newResult("dorvikAlarmSearch", list(
    h = inv$h, arl0 = curve$ARL[j], SE = curve$SE[j], arl0Lower = TRUE,
    target = NA_real_,
    within = s$within, alpha = s$alpha, falseAlarm = p,
    falseAlarmSE = sqrt(p * (1 - p) / N),
    Lh = max(curve$h[j], s$Lh), Uh = curve$upper[j], history = history,
    exact = !inv$step, status = if (inv$step) "step" else "converged",
    messages = message, arlBelow = curve$ARL[below], stepAt = if (inv$step) inv$at else NA_real_,
    nProbes = nrow(history), nObs = curve$nObs, k = s$k, p0 = s$p0,
    nRep = s$nRep, n = s$n, tol = s$tol, maxProbes = s$maxProbes,
    curve = curve))
}

# The target of a search in words, for messages: what is targeted, the
# target, the argument that sets it.
.goalText <- function(arl0, within = NULL, alpha = NULL) {
  if (is.null(within)) {
    list(what = "ARL", target = sprintf("arl0 = %s", format(arl0)),
         full = sprintf("ARL arl0 = %s", format(arl0)), arg = "arl0")
  } else {
    list(what = sprintf("P(RL <= %s)", format(within)),
         target = sprintf("alpha = %s", format(alpha)),
         full = sprintf("P(RL <= %s) <= %s", format(within), format(alpha)),
         arg = "alpha")
  }
}
