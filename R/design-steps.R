# Steps of the in-control ARL. From rest (both accumulators 0) one
# observation of category c moves the statistic to (1 - p_c) / p_c - k
# (n = 1): every run that sees it first from rest reaches that very level,
# so the ARL jumps there, far where p_c is small (a run then signals at the
# first such observation from rest, about every 1 / p_c time points, below
# the level; well after, above it). A target that lies across such a jump
# cannot be met closely: the smallest limit at or above it can carry the
# ARL several times past the target. Here: the step the target lies across
# at a returned limit, the check of the limit just below it by its own
# guarantee (designs from a reference), the allowances nearby whose limit
# lies off a step, and the text that names them.

# A jump counts as a step worth naming when the ARL above it is at least
# this many times the ARL below.
.stepJumpMin <- 1.25

# The step of the curve that the target lies across at the limit h: the
# piece holding h begins at a true step (an atom) whose ARL below is under
# the target, at or above it and at least .stepJumpMin times the ARL below.
# NULL when there is none. Returns list(at, below, above, SEBelow, hBelow:
# the middle of the piece below the step, category: the category whose
# single observation from rest reaches the step, NA when none does).
.stepAcross <- function(curve, target, h, from = 0, k = curve$k, p0 = curve$p0,
                        n = 1L) {
  if (is.null(curve) || !is.finite(h) || .isMix(p0) || .isSchedule(p0)) return(NULL)
  inv <- .invertCurve(curve, target, from = from)
  if (is.null(inv) || !isTRUE(inv$step) || is.na(inv$below)) return(NULL)
  j <- .pieceAt(curve, h)
  if (is.na(j) || j != inv$piece) return(NULL)
  above <- curve$ARL[j]
  if (!(above >= inv$below * .stepJumpMin)) return(NULL)
  b <- inv$belowPiece
  lo <- max(curve$h[b], from)
  up <- curve$upper[b]
  if (!(up > lo)) return(NULL)
  lv <- .stepLevels(p0, k, n)
  near <- which(abs(lv - inv$at) <= 1e-6 * max(1, abs(inv$at)))
  list(at = inv$at, below = inv$below, above = above, SEBelow = curve$SE[b],
       hBelow = lo + (up - lo) / 2, target = target,
       category = if (length(near)) {
         nm <- names(p0)
         if (is.null(nm)) as.character(near[1L]) else nm[near[1L]]
       } else NA_character_)
}

# The allowances tried around k for a limit off the step, nearest first:
# k times 1 -+ 0.1, 0.2, ..., 0.5, those that let the chart signal.
.stepAllowanceSteps <- c(0.1, 0.2, 0.3, 0.4, 0.5)

# The nearest allowance whose search for the same target (nRep runs at
# most .stepAllowanceRuns) returns a limit that lies across no step:
# list(k, h, arl0) or NULL when none of them does. s: the checked search
# (at the estimate for a design from a reference), target: the target on
# its curve (raised for an adjusted design).
.stepAllowanceRuns <- 1000L

.stepAllowance <- function(s, target) {
  # Near the runs' cap the ARL above a step is beyond their reach: not tried.
  if (!(target < .runCap / 5)) return(NULL)
  f <- c(rbind(1 - .stepAllowanceSteps, 1 + .stepAllowanceSteps))
  low <- min(.allowanceP(s$p0))
  for (kk in s$k * f) {
    if (!(kk >= 0 && kk < s$n * (1 - low) / low)) next
    sk <- s
    sk$k <- kk
    sk$arl0 <- target
    sk$nRep <- min(s$nRep, .stepAllowanceRuns)
    sk$tol <- min(0.5, 1.5 / sqrt(sk$nRep))
    sk$quiet <- TRUE
    sk$capTol <- 1
    sk$within <- NULL
    sk$alpha <- NULL
    r <- tryCatch(.hSearchRun(sk), dorvikUnreachable = function(e) NULL)
    if (is.null(r) || !is.finite(r$h)) next
    if (is.null(.stepAcross(r$curve, target, r$h, k = kk, p0 = s$p0, n = s$n))) {
      return(list(k = kk, h = r$h, arl0 = r$arl0))
    }
  }
  NULL
}

# A plain search's step (hSearch() with p0): the step its target lies
# across, with the allowance nearby that moves it off the target; the
# result gains the field `step` (NULL without one).
.withStep <- function(res, s) {
  if (!is.null(s$within) || !is.list(res) || !is.finite(res$h)) return(res)
  st <- .stepAcross(res$curve, s$arl0, res$h, from = s$Lh, k = s$k, p0 = s$p0, n = s$n)
  if (is.null(st)) return(res)
  st$allowance <- .stepAllowance(s, s$arl0)
  st$taken <- FALSE
  res$step <- st
  res
}

# The limit just below the step of an adjusted design, checked against the
# target at the design's coverage by its own guarantee: the lower bound of
# its true in-control ARL read at that limit (.guaranteeAtLimit()): each of
# the design's simulated bootstrap charts runs at the limit with the data
# from the estimate and from its own estimate, and their ratio stands for
# the chart's ARL at the estimate over its true one. At a fixed limit both
# sets of runs of a replicate lie on the same side of its chart's own
# step, so the ratio does not jump with the step as the ratios of the
# design's replicates (each at its own limit for the target) do. st: the
# step (.stepAcross()), charts: the bootstrap charts simulated (d x nFit),
# terms: every reference's terms, start(): the generator's start. Returns
# st with bound (the lower bound) and taken (bound >= target).
.stepCheck <- function(st, s, b, charts, terms, start) {
  rows <- do.call(rbind, lapply(seq_len(ncol(charts)), function(i) {
    .guaranteeReplicate(s$k, charts[, i], s$p0, st$hBelow, b$nRepBoot, s$n,
                        NULL, start)
  }))
  frame <- .guaranteeFrame(rows)
  st$bound <- .guaranteeAtLimit(st$below, frame, terms, b$coverage)
  st$taken <- isTRUE(st$bound >= s$arl0)
  st$nObs <- sum(rows$nObs)
  st
}

# The text of a result's step, for print() and summary(): NULL without one.
.stepText <- function(x) {
  st <- x[["step"]]
  if (is.null(st)) return(NULL)
  adjusted <- !is.null(x$coverage)
  what <- if (is.na(st$category)) "one observation from rest" else
    sprintf("one observation of category %s from rest", dQuote(st$category, FALSE))
  out <- sprintf(paste0(
    "the in-control ARL%s jumps at h = %s (%s reaches it) from %s below to ",
    "%s above, across the %s %s"),
    if (adjusted) " at the estimate" else "", format(st$at, digits = 6), what,
    format(st$below, digits = 4), format(st$above, digits = 4),
    if (adjusted) "raised target" else "target", format(st$target, digits = 4))
  if (adjusted) {
    out <- paste0(out, if (isTRUE(st$taken)) {
      sprintf(paste0("; the limit just below it, h = %s, guarantees a true ",
                     "in-control ARL of at least %s with probability %s and is ",
                     "returned (the limit above, h = %s, would overshoot)"),
              format(st$hBelow, digits = 6), format(st$bound, digits = 4),
              format(x$coverage), format(st$hAbove, digits = 6))
    } else {
      sprintf(paste0("; the limit just below it, h = %s, guarantees only %s ",
                     "with probability %s, so the limit above is returned: its ",
                     "true in-control ARL may lie far above the target"),
              format(st$hBelow, digits = 6),
              if (is.na(st$bound)) "nothing" else format(st$bound, digits = 4),
              format(x$coverage))
    })
  } else {
    out <- paste0(out, "; the limit returned, above it, overshoots the target")
  }
  a <- st$allowance
  paste0(out, if (is.null(a)) {
    sprintf("; no allowance within k x (1 -+ %s) moves the step off the target",
            format(max(.stepAllowanceSteps)))
  } else {
    sprintf(paste0("; k = %s moves the step off the target (its limit h = %s ",
                   "has an in-control ARL%s of %s, from %d runs)"),
            format(a$k, digits = 4), format(a$h, digits = 6),
            if (adjusted) " at the estimate" else "", format(a$arl0, digits = 4),
            min(x$nRep, .stepAllowanceRuns))
  })
}

# kSearch(): the allowances of the grid whose limit lies just above a step
# the target lies across, each with the nearest allowance of the grid whose
# limit lies across none (NA for none): a data frame (k, at, below, above,
# category, taken: the limit below the step taken by an adjusted design,
# nearK), NULL when no row has one. searches: the rows' searches (a
# message instead of a result where one failed); target: the target
# arl0 (NA for a false-alarm design, which has none of this).
.kSteps <- function(kValues, searches, target) {
  if (!is.finite(target)) return(NULL)
  steps <- lapply(seq_along(searches), function(i) {
    x <- searches[[i]]
    if (!is.list(x) || !is.finite(x$h)) return(NULL)
    if (!is.null(x[["step"]])) return(x[["step"]])
    .stepAcross(x$curve, target, x$h, k = kValues[i], p0 = x$p0, n = x$n)
  })
  at <- which(!vapply(steps, is.null, NA))
  if (!length(at)) return(NULL)
  free <- which(vapply(searches, function(x) is.list(x) && is.finite(x$h), NA))
  free <- setdiff(free, at)
  near <- vapply(at, function(i) {
    if (!length(free)) return(NA_real_)
    kValues[free[which.min(abs(kValues[free] - kValues[i]))]]
  }, 0)
  data.frame(k = kValues[at],
             at = vapply(steps[at], `[[`, 0, "at"),
             below = vapply(steps[at], `[[`, 0, "below"),
             above = vapply(steps[at], `[[`, 0, "above"),
             category = vapply(steps[at], `[[`, "", "category"),
             taken = vapply(steps[at], function(s) isTRUE(s$taken), NA),
             nearK = near)
}

# The text of a kSearch's steps, one sentence per allowance (NULL for none).
.kStepText <- function(x) {
  st <- x[["steps"]]
  if (is.null(st) || !nrow(st)) return(NULL)
  adjusted <- !is.null(x$coverage)
  vapply(seq_len(nrow(st)), function(i) {
    sprintf(paste0("for k = %s the in-control ARL%s jumps at h = %s (%s from ",
                   "rest) from %s below to %s above, across the %starget%s; %s"),
            format(st$k[i], digits = 4), if (adjusted) " at the estimate" else "",
            format(st$at[i], digits = 6),
            if (is.na(st$category[i])) "one observation" else
              sprintf("one observation of category %s", dQuote(st$category[i], FALSE)),
            format(st$below[i], digits = 4), format(st$above[i], digits = 4),
            if (adjusted) "raised " else "",
            if (st$taken[i]) " (the limit below it, guaranteed by its bound, is used)" else "",
            if (is.na(st$nearK[i])) "no other allowance of the grid lies off a step" else
              sprintf("k = %s of the grid lies off a step", format(st$nearK[i], digits = 4)))
  }, "")
}
