# hSearch(): the control limit h whose in-control ARL is a target arl0.
#
# Each probe is one getARL() run with p1 = p0 and tau = 0; the probes are
# placed by .logTargetSearch() (secant climb, then Illinois regula falsi on
# log ARL). The cap warnings of getARL() are muffled inside the search: the
# number of capped runs of every probe is kept in the history instead. Its
# help page is man/hSearch.Rd (written by hand; keep the two in step).
hSearch <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                    tol = min(0.5, 1.5 / sqrt(nRep)),
                    hTol = 1e-3 * (length(p0) - 1), maxProbes = 30,
                    maxWiden = 10, cl = NULL, progress = interactive()) {
  s <- .hSearchSetup(k = k, p0 = p0, arl0 = arl0, nRep = nRep, Lh = Lh,
                     Uh = Uh, tol = tol, hTol = hTol, maxProbes = maxProbes,
                     maxWiden = maxWiden)
  progress <- checkFlag(progress, "progress")

  onProbe <- NULL
  if (progress) {
    pb <- utils::txtProgressBar(min = 0, max = s$maxProbes, style = 3)
    on.exit(close(pb), add = TRUE)
    onProbe <- function(n) utils::setTxtProgressBar(pb, n)
  }
  res <- .hSearchRun(s, cl = cl, onProbe = onProbe)
  if (progress) utils::setTxtProgressBar(pb, s$maxProbes)
  if (!is.na(res$message)) warning(res$message, call. = FALSE)
  res
}

# Checks every argument of a search for h before anything is simulated and
# returns them in the types the search uses. Uh = NULL takes the default.
.hSearchSetup <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                          tol = NULL, hTol = NULL, maxProbes = 30,
                          maxWiden = 10) {
  k <- checkNumber(k, "k", lower = 0)
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  .checkAllowance(k, p0, "k")
  arl0 <- checkNumber(arl0, "arl0", lower = 1, upper = .runCap,
                      lowerInclusive = FALSE, upperInclusive = FALSE)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  d <- length(p0)
  Lh <- checkNumber(Lh, "Lh", lower = 0)
  if (is.null(Uh)) {
    Uh <- .defaultUh(k, p0, arl0)
    if (Uh <= Lh) Uh <- Lh + (d - 1)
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
  if (is.null(hTol)) hTol <- 1e-3 * (d - 1)
  hTol <- checkNumber(hTol, "hTol", lower = 0, lowerInclusive = FALSE)
  maxProbes <- checkWhole(maxProbes, "maxProbes", lower = 2, upper = 10000)
  maxWiden <- checkWhole(maxWiden, "maxWiden", lower = 0, upper = 50)
  list(k = k, p0 = p0, arl0 = arl0, nRep = nRep, Lh = Lh, Uh = Uh, tol = tol,
       hTol = hTol, maxProbes = maxProbes, maxWiden = maxWiden)
}

# The largest statistic one observation can give from rest is
# (1 - p) / p for the least likely category; an allowance at or above it
# resets the chart at every step, so that it never signals.
.checkAllowance <- function(k, p0, name, index = NULL) {
  kMax <- (1 - min(p0)) / min(p0)
  bad <- which(k >= kMax)
  if (length(bad) > 0L) {
    where <- if (is.null(index)) "" else
      sprintf("; entry %d is %s", bad[1L], format(k[bad[1L]], digits = 15))
    stop(sprintf(paste0(
      "'%s' must %s below %s, the largest statistic one observation can ",
      "give from rest ((1 - p) / p for the least likely category of 'p0'); ",
      "with a larger allowance the chart resets at every step and never ",
      "signals%s"), name, if (is.null(index)) "be" else "have every entry",
      format(kMax, digits = 7), where), call. = FALSE)
  }
  invisible(k)
}

# Default upper end of the interval for h. In control the chart's distance
# is a Pearson statistic of the (shrunk) cumulated counts against their
# expectation, with mean d - 1 (one step from rest with equal probabilities
# gives exactly d - 1). Were it an independent chi-square(d - 1) draw at
# every step, the limit qchisq(1 - 1/arl0, d - 1) - k would be crossed once
# in arl0 steps; successive values are strongly positively correlated, so
# crossings are rarer and the ARL at that limit exceeds arl0.
.defaultUh <- function(k, p0, arl0) {
  d <- length(p0)
  max(stats::qchisq(1 - 1 / arl0, df = d - 1) - k, d - 1)
}

# Runs a checked search (from .hSearchSetup) and builds the result; stops
# when the target cannot be reached.
.hSearchRun <- function(s, cl = NULL, onProbe = NULL) {
  warns <- character(0)
  probe <- function(h) {
    r <- withCallingHandlers(
      getARL(h, s$k, s$p0, s$p0, nRep = s$nRep, tau = 0, cl = cl),
      warning = function(w) {
        warns <<- c(warns, conditionMessage(w))
        invokeRestart("muffleWarning")
      })
    capShare <- r$capped / s$nRep
    # Capped runs count as 25001 observations, so the estimate is low by
    # about the capped share (exactly so for geometric run lengths). Once
    # that exceeds the tolerance at an ARL not above the target, no h can
    # show the target honestly.
    if (capShare > s$tol && r$ARL <= s$arl0 * (1 + s$tol)) {
      stop(sprintf(paste0(
        "the target arl0 = %s cannot be reached: at h = %s already %d of %d ",
        "runs reach the cap of %d observations (ARL estimate %s), so an ARL ",
        "this large is underestimated by more than the tolerance tol = %s; ",
        "choose a smaller 'arl0'"),
        format(s$arl0), format(h, digits = 6), r$capped, s$nRep, .runCap,
        format(r$ARL, digits = 6), format(s$tol, digits = 3)), call. = FALSE)
    }
    list(value = r$ARL, SE = r$SE, capped = as.integer(r$capped),
         nObs = sum(r$runLengths))
  }

  # Below hFlat every run signals at its first observation, so the ARL is
  # exactly 1 there: (hFlat, 1) anchors the first secant step. The first
  # interior probe goes half the chart's one-step move above it (the
  # distance of one step from rest, d - 1 on average, less the allowance),
  # where the ARL is still small whatever k is.
  d <- length(s$p0)
  hFlat <- (1 - max(s$p0)) / max(s$p0) - s$k
  base <- max(s$Lh, hFlat)
  move <- max(d - 1 - s$k, (d - 1) / 20)
  anchor <- if (hFlat > s$Lh) c(hFlat, 1) else NULL
  # An upper end inside that region has ARL 1 for sure: widen it unprobed.
  Uh <- s$Uh
  widenings <- 0L
  while (Uh <= hFlat && widenings < s$maxWiden) {
    Uh <- 2 * Uh
    widenings <- widenings + 1L
  }
  first <- min(base + move / 2, base + (Uh - base) / 4)
  out <- .logTargetSearch(probe, target = s$arl0, lower = s$Lh, upper = Uh,
                          tol = s$tol, xTol = s$hTol,
                          maxProbes = s$maxProbes, maxWiden = s$maxWiden,
                          floor = 0, first = first, anchor = anchor,
                          widenings = widenings, onProbe = onProbe)
  history <- data.frame(
    h = vapply(out$probes, `[[`, 0, "x"),
    arl0 = vapply(out$probes, `[[`, 0, "value"),
    SE = vapply(out$probes, `[[`, 0, "SE"),
    capped = vapply(out$probes, `[[`, 0L, "capped"))

  if (out$status == "tooHigh") {
    stop(sprintf(paste0(
      "the target arl0 = %s cannot be reached: the in-control ARL at Uh = %s ",
      "is only %s after %d widenings of the interval; raise 'Uh' or ",
      "'maxWiden'"), format(s$arl0), format(out$upper, digits = 6),
      format(history$arl0[history$h == out$upper][1L], digits = 6),
      out$widenings),
      call. = FALSE)
  }
  if (out$status == "tooLow") {
    stop(sprintf(paste0(
      "the target arl0 = %s cannot be reached: the in-control ARL at h = 0 ",
      "is already %s; choose a larger 'arl0' or a smaller 'k'"),
      format(s$arl0), format(history$arl0[history$h == 0][1L], digits = 6)),
      call. = FALSE)
  }

  i <- out$index
  arlAt <- function(h) format(history$arl0[history$h == h][1L], digits = 6)
  closest <- sprintf("the closest probe (h = %s, ARL %s) is returned",
                     format(history$h[i], digits = 7), arlAt(history$h[i]))
  message <- switch(out$status,
    converged = NA_character_,
    step = sprintf(paste0(
      "the in-control ARL jumps across the target arl0 = %s: it is %s at ",
      "h = %s and %s at h = %s, less than hTol = %s apart; the target cannot ",
      "be hit exactly, so %s"), format(s$arl0), arlAt(out$bracket[1L]),
      format(out$bracket[1L], digits = 7), arlAt(out$bracket[2L]),
      format(out$bracket[2L], digits = 7), format(s$hTol, digits = 3),
      closest),
    maxProbes = sprintf(paste0(
      "no probe came within the tolerance tol = %s of the target arl0 = %s ",
      "in maxProbes = %d probes; %s"), format(s$tol, digits = 3),
      format(s$arl0), s$maxProbes, closest))
  if (history$capped[i] > 0L) {
    note <- sprintf(paste0(
      "%d of %d runs at the returned h reached the cap of %d observations; ",
      "its ARL estimate is low by about %s%%"), history$capped[i], s$nRep,
      .runCap, format(100 * history$capped[i] / s$nRep, digits = 2))
    message <- if (is.na(message)) note else paste0(message, "; ", note)
  }

  structure(list(
    h = history$h[i], arl0 = history$arl0[i], SE = history$SE[i],
    target = s$arl0, Lh = out$lower, Uh = out$upper, history = history,
    exact = out$status == "converged", status = out$status,
    message = message, nProbes = out$nProbes,
    nObs = sum(vapply(out$probes, `[[`, 0, "nObs")),
    widenings = out$widenings, k = s$k, p0 = s$p0, nRep = s$nRep,
    tol = s$tol, hTol = s$hTol, maxProbes = s$maxProbes,
    probeWarnings = unique(warns)),
    class = "dorvikHSearch")
}
