# Designs on the chart's renewal cycles (sim-cycles.R): the search for h on
# an arl0 target, the curve over [0, hMax], and the ARL at one h, each with
# the fields of its whole-runs counterpart and method = "cycles". Nothing
# is capped: a cycle runs to its return to rest or its signal.
#
# The estimator's relative SE is aimed at 1 / sqrt(nRep), what nRep whole
# runs give (their run lengths are about geometric, SD close to the mean).

# The argument method, checked: "auto", "runs" or "cycles" (the default,
# all three, is "auto").
.checkMethod <- function(method) {
  if (is.character(method) && length(method) == 3L &&
      identical(method, c("auto", "runs", "cycles"))) return("auto")
  if (!is.character(method) || length(method) != 1L || is.na(method) ||
      !method %in% c("auto", "runs", "cycles")) {
    .refuse("method", "be one of \"auto\", \"runs\" or \"cycles\"", method)
  }
  method
}

.cyclesAuto <- 1000

# The run cap of whole runs on an arl0 target that the user did not cap:
# the default, or 20 times the target where that is longer (then a run
# reaches it with probability about exp(-20)).
.capFor <- function(arl0, maxRL = .runCap) {
  if (!is.numeric(arl0) || length(arl0) != 1L || !is.finite(arl0)) return(maxRL)
  as.integer(min(.Machine$integer.max - 1, max(maxRL, ceiling(20 * arl0))))
}

# The classed curve of a cycles estimate e (from .cyclesEstimate) on
# [0, e$top]: piece i is [h[i], h[i + 1]) and holds the estimate at its
# start h[i] (ARL(h) never decreases, so the piece's least); runs counts
# the replicates, none capped.
.cyclesCurve <- function(e, k, p0, p1, n, nRep) {
  G <- length(e$h)
  .newResult("dorvikCurve", list(
    h = e$h, upper = c(e$h[-1L], Inf), ARL = e$ARL, SE = e$SE,
    runs = rep(e$reps, G), capped = integer(G), atom = logical(G),
    cluster = integer(G), hEnd = if (G > 1L) e$top + (e$h[G] - e$h[G - 1L]) else Inf,
    hMax = e$top, k = k, p0 = p0, p1 = p1, tau = 0L, nRep = nRep, n = n,
    nObs = e$nObs, maxRL = NA_integer_, paths = NULL, method = "cycles",
    cycles = .cyclesInfo(e)))
}

# What a result keeps of the cycles: the ladder, the replicates and the
# states per stage, and the share of each stage that passed its level.
.cyclesInfo <- function(e) {
  share <- rowMeans(e$passed) / e$N
  list(levels = e$levels, top = e$top, replicates = e$reps, N = e$N, N0 = e$N0,
       passed = unname(share))
}

# The search for h on the cycles, for a checked search s (.hSearchSetup):
# the least grid point at or above Lh where the estimate reaches arl0. The
# pilot climbs to twice the target; where the replicates' estimate at the
# top still falls short, once more to eight times it.
.hSearchCycles <- function(s, cl = NULL) {
  law <- if (is.null(s$law)) s$p0 else s$law
  relSE <- 1 / sqrt(s$nRep)
  e <- .cyclesEstimate(s$k, s$p0, law, s$n, arl0 = s$arl0, hMax = s$Uh,
                       relSE = relSE, cl = cl, lower = s$Lh)
  ok <- which(e$ARL >= s$arl0 & e$h >= s$Lh)
  for (again in 1:3) {
    if (length(ok) || e$top >= s$Uh) break
    # The pilot's own estimate fell short of the replicates' (a pilot is one
    # small replicate, and with heavy jumps its spread is wide): a ladder to
    # where the replicates' curve, extended at its slope over the last
    # stretch, reaches twice the target, and the replicates on it.
    G <- length(e$h)
    j <- which(e$h <= e$top - (e$top - e$h[1L]) / 4 & e$ARL > 0 & is.finite(e$ARL))
    j <- if (length(j)) max(j) else 1L
    slope <- log(e$ARL[G] / e$ARL[j]) / (e$h[G] - e$h[j])
    if (!(is.finite(slope) && slope > 0)) slope <- log(2) / max(1, e$top / 4)
    hStop <- min(s$Uh, e$top + log(2 * .cyclesOver * s$arl0 / e$ARL[G]) / slope)
    e <- .cyclesEstimate(s$k, s$p0, law, s$n, hMax = hStop, relSE = relSE, cl = cl,
                         lower = s$Lh, dense = c(e$top, hStop))
    ok <- which(e$ARL >= s$arl0 & e$h >= s$Lh)
  }
  curve <- .cyclesCurve(e, s$k, s$p0, law, s$n, s$nRep)
  if (!length(ok)) {
    top <- e$ARL[length(e$ARL)]
    .unreachable(sprintf("the target arl0 = %s cannot be reached: %s",
      format(s$arl0), if (e$top >= s$Uh) {
        sprintf("at Uh = %s the in-control ARL is only %s; raise 'Uh'",
                format(s$Uh, digits = 6), format(top, digits = 6))
      } else {
        sprintf(paste0("the chart's statistic went no higher than %s in the ",
                       "cycles simulated (in-control ARL there %s)"),
                format(e$top, digits = 6), format(top, digits = 6))
      }))
  }
  i <- ok[1L]
  atLh <- which(e$h >= s$Lh)[1L]
  if (i == atLh && !is.finite(e$ARL[i]) && s$Lh == 0) {
    # No cycle from rest signalled even at h = 0: the chart barely leaves
    # rest, whatever the limit (a lower bound from the cycles run: a
    # probability below 3 / cycles at 95%).
    cycles <- e$reps * e$N0
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be reached: already at h = 0 the in-control ",
      "ARL is at least %s (none of %s cycles from rest signalled): with k = %s ",
      "the chart barely signals, so choose a smaller 'k'"), format(s$arl0),
      format(signif(e$L[i] * cycles / 3, 3)), format(cycles, big.mark = ","),
      format(s$k)), atStart = TRUE)
  }
  if (i == atLh && e$ARL[i] > s$arl0 * (1 + s$tol)) {
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be reached: the in-control ARL at %s is ",
      "already %s; %s"), format(s$arl0),
      if (s$Lh == 0) "h = 0" else sprintf("Lh = %s", format(s$Lh, digits = 7)),
      format(e$ARL[i], digits = 6),
      if (s$Lh == 0) "choose a larger 'arl0' or a smaller 'k'" else
        "choose a smaller 'Lh'"), atStart = TRUE)
  }
  below <- if (i > atLh) e$ARL[i - 1L] else NA_real_
  messages <- character(0)
  # A jump across the target between two neighbouring points far finer
  # than the steps of h the search would resolve: a true step of the
  # chart's statistic.
  step <- !is.na(below) && e$ARL[i] > below * (1 + s$tol) &&
    e$ARL[i] > s$arl0 * (1 + s$tol)
  if (step) {
    messages <- sprintf(paste0(
      "the in-control ARL jumps across the target arl0 = %s at h = %s, a ",
      "true step of the chart's statistic: it is %s below and %s above; the ",
      "smallest h at or above the target is returned (conservative)"),
      format(s$arl0), format(e$h[i], digits = 7), format(below, digits = 5),
      format(e$ARL[i], digits = 5))
  }
  lv <- e$levels[e$levels >= s$Lh & e$levels < e$h[i]]
  pr <- .curveAt(curve, lv)
  history <- data.frame(h = c(lv, e$h[i]), arl0 = c(pr$ARL, e$ARL[i]),
                        SE = c(pr$SE, e$SE[i]), capped = integer(length(lv) + 1L))
  .newResult("dorvikHSearch", list(
    h = e$h[i], arl0 = e$ARL[i], SE = e$SE[i], target = s$arl0,
    Lh = if (i > 1L) e$h[i - 1L] else e$h[i],
    Uh = if (i < length(e$h)) e$h[i + 1L] else e$top, history = history,
    exact = !step, status = if (step) "step" else "converged", messages = messages,
    arlBelow = below, stepAt = if (step) e$h[i] else NA_real_,
    nProbes = nrow(history), nObs = e$nObs, k = s$k, p0 = s$p0,
    nRep = s$nRep, n = s$n, tol = s$tol, maxProbes = s$maxProbes,
    extraRuns = 0L, curve = curve, method = "cycles"))
}

# The ARL at each of h (ascending) on the cycles: list(ARL, SE, nObs), with
# relative SE about relSE at the largest h.
.arlCycles <- function(h, k, p0, law = p0, n = 1L, relSE = 0.01, cl = NULL,
                       ladder = NULL) {
  e <- .cyclesEstimate(k, p0, law, n, hMax = max(h), relSE = relSE, at = h, cl = cl,
                       ladder = ladder)
  i <- match(h, e$h)
  list(ARL = e$ARL[i], SE = e$SE[i], nObs = e$nObs, cycles = .cyclesInfo(e))
}
