# The probe-by-probe searches the package used before its searches ran on
# ARL curves, kept for bench/search.R only: every probe an independent
# getARL() run, placed by secant steps and Illinois regula falsi on log ARL.
# Sourced into an environment whose parent is the dorvik namespace:
#   old <- new.env(parent = asNamespace("dorvik"))
#   sys.source("bench/old-search.R", envir = old)
#   old$hSearch(...); old$kSearch(...)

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
  checkAllowance(k, p0, "k")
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

# (checkAllowance() comes from the package.)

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

kSearch <- function(p0, p1, arl0 = 370,
                    kValues = (length(p0) - 1) *
                      c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
                    nRep = 10000, tau = 0, ..., cl = NULL,
                    progress = interactive()) {
  # Every argument is checked, for every k, before the first draw.
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  checkSameLength(p1, p0, "p1", "p0")
  p1 <- checkProb(p1, "p1", allowZero = TRUE)
  arl0 <- checkNumber(arl0, "arl0", lower = 1, upper = .runCap,
                      lowerInclusive = FALSE, upperInclusive = FALSE)
  kValues <- checkNumbers(kValues, "kValues", lower = 0)
  checkAllowance(kValues, p0, "kValues", index = TRUE)
  if (anyDuplicated(kValues)) {
    i <- anyDuplicated(kValues)
    stop(sprintf("'kValues' must not repeat a value; entry %d repeats %s", i,
                 format(kValues[i], digits = 15)), call. = FALSE)
  }
  kValues <- sort(kValues)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  tau <- checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  dots <- list(...)
  allowed <- c("Lh", "Uh", "tol", "hTol", "maxProbes", "maxWiden")
  if (length(dots) > 0L &&
      (is.null(names(dots)) || !all(names(dots) %in% allowed))) {
    bad <- if (is.null(names(dots))) "" else names(dots)
    bad <- bad[!bad %in% allowed][1L]
    stop(sprintf(paste0(
      "'...' passes on only the hSearch() arguments %s, by name; got %s"),
      paste(allowed, collapse = ", "),
      if (nzchar(bad)) sQuote(bad, FALSE) else "an unnamed argument"),
      call. = FALSE)
  }
  setups <- lapply(kValues, function(k) {
    do.call(.hSearchSetup, c(list(k = k, p0 = p0, arl0 = arl0, nRep = nRep),
                             dots))
  })
  progress <- checkFlag(progress, "progress")

  n <- length(kValues)
  if (progress) {
    pb <- utils::txtProgressBar(min = 0, max = n, style = 3)
    on.exit(close(pb), add = TRUE)
  }
  searches <- vector("list", n)
  arl1 <- SE1 <- obs1 <- numeric(n)
  capped1 <- integer(n)
  warns <- character(0)
  for (i in seq_len(n)) {
    k <- kValues[i]
    searches[[i]] <- .withK(k, .hSearchRun(setups[[i]], cl = cl))
    r <- .withK(k, withCallingHandlers(
      getARL(searches[[i]]$h, k, p0, p1, nRep = nRep, tau = tau, cl = cl),
      warning = function(w) {
        warns <<- c(warns, conditionMessage(w))
        invokeRestart("muffleWarning")
      }))
    arl1[i] <- r$ARL
    SE1[i] <- r$SE
    capped1[i] <- as.integer(r$capped)
    # Accepted runs: tau in-control observations each, then the run length.
    obs1[i] <- sum(r$runLengths) + as.double(tau) * nRep
    if (progress) utils::setTxtProgressBar(pb, i)
  }

  exact <- vapply(searches, `[[`, TRUE, "exact")
  history <- data.frame(
    k = kValues,
    h = vapply(searches, `[[`, 0, "h"),
    arl0 = vapply(searches, `[[`, 0, "arl0"),
    arl1 = arl1, SE1 = SE1, exact = exact, capped1 = capped1)
  best <- which.min(history$arl1)

  message <- character(0)
  if (!all(exact)) {
    message <- c(message, sprintf(paste0(
      "for k = %s the in-control ARL could not be brought within the ",
      "tolerance of arl0 = %s (see each search's message); the closest ",
      "probes are used"), paste(format(kValues[!exact], digits = 4),
                                collapse = ", "), format(arl0)))
  }
  if (any(capped1 > 0L)) {
    message <- c(message, sprintf(paste0(
      "for k = %s some out-of-control runs reached the cap of %d ",
      "observations; their arl1 is underestimated"),
      paste(format(kValues[capped1 > 0L], digits = 4), collapse = ", "),
      .runCap))
  }
  message <- if (length(message) > 0L) paste(message, collapse = "; ") else
    NA_character_
  if (!is.na(message)) warning(message, call. = FALSE)

  structure(list(
    k = history$k[best], h = history$h[best], arl0 = history$arl0[best],
    arl1 = history$arl1[best], SE1 = history$SE1[best], history = history,
    searches = searches, target = arl0, p0 = p0, p1 = p1, nRep = nRep,
    tau = tau, message = message,
    nObs = sum(vapply(searches, `[[`, 0, "nObs")) + sum(obs1),
    probeWarnings = unique(c(unlist(lapply(searches, `[[`, "probeWarnings")),
                             warns))),
    class = "dorvikKSearch")
}

# Evaluates expr; an error in it is raised again with the allowance named.
.withK <- function(k, expr) {
  tryCatch(expr, error = function(e) {
    stop(sprintf("for k = %s: %s", format(k, digits = 7), conditionMessage(e)),
         call. = FALSE)
  })
}

# Root finder for an increasing, noisy, roughly exponential function: finds x
# in [lower, upper] whose value g(x) is within a relative tolerance of a
# target, working on log(g), where such a function is close to linear.
#
#   .logTargetSearch(fun, target, lower, upper, tol, xTol, maxProbes,
#                    maxWiden, floor = 0, first = NULL, anchor = NULL,
#                    widenings = 0L, onProbe = NULL)
#
# fun(x) returns a list whose element `value` is g(x) > 0 (anything else in
# the list is kept with the probe). The search:
#   1. probes `lower`; while g(lower) is above the target it moves `lower`
#      down (by twice the last move, the first being upper - lower; never
#      below `floor`);
#   2. probes `first` (default: a quarter of the way up; early probes are
#      the cheap ones), then climbs by secant extrapolation on log(g) through
#      the two highest points below the target, each step at most twice the
#      previous one (`anchor`, c(x, g(x)), is a point known without probing
#      that may serve as the lower of the first two). It probes `upper` only
#      when the extrapolation points beyond it, and doubles `upper` (at most
#      `maxWiden` times) while g(upper) is below the target;
#   3. once the target is bracketed, narrows the bracket by regula falsi on
#      log(g) with the Illinois modification (an end kept twice in a row has
#      its log-distance halved), which converges superlinearly where plain
#      regula falsi would stall at one end; a bisection step follows
#      wherever two probes have not halved the least distance to the target.
# It stops at the first probe with |g(x) / target - 1| <= tol ("converged");
# when the bracket is narrower than xTol without such a probe ("step": g
# jumps across the target); when maxProbes probes are spent ("maxProbes");
# or when widening cannot reach the target ("tooHigh": g(upper) stays below
# it; "tooLow": g(floor) is already above it). onProbe(n) is called after
# the n-th probe; `widenings` counts widenings of `upper` done beforehand.
#
# Returns list(x, value, index, status, lower, upper, bracket, widenings,
# nProbes, probes): x, value and index belong to the converged probe, or else
# to the one closest to the target (least |g(x) / target - 1|); probes holds
# the fun() results, with their x added, in the order probed; lower and upper
# are the interval after any widening; bracket is the last pair of probes
# known to lie below and above the target (NA where not known).
.logTargetSearch <- function(fun, target, lower, upper, tol, xTol, maxProbes,
                             maxWiden, floor = 0, first = NULL,
                             anchor = NULL, widenings = 0L, onProbe = NULL) {
  xs <- numeric(0)
  fs <- numeric(0)
  probes <- list()
  upperProbed <- FALSE

  probe <- function(x) {
    res <- fun(x)
    res$x <- x
    probes[[length(probes) + 1L]] <<- res
    xs <<- c(xs, x)
    # Log distance to the target; a value of 0 (or below) counts as -Inf.
    fs <<- c(fs, log(max(res$value, .Machine$double.xmin) / target))
    if (!is.null(onProbe)) onProbe(length(xs))
    fs[length(fs)]
  }
  hit <- function(f) abs(exp(f) - 1) <= tol
  spent <- function() length(xs) >= maxProbes
  a <- b <- NA_real_
  finish <- function(status) {
    # The converged probe is the last; otherwise the closest in relative terms.
    i <- if (status == "converged") length(fs) else which.min(abs(exp(fs) - 1))
    list(x = xs[i], value = probes[[i]]$value, index = i, status = status,
         lower = lower, upper = upper, bracket = c(a, b),
         widenings = widenings, nProbes = length(xs), probes = probes)
  }

  # 1. The lower end, extended downwards while its value is above the target;
  # a lower end given up becomes the upper end of the bracket.
  fb <- NA_real_
  width <- upper - lower
  repeat {
    f <- probe(lower)
    if (hit(f)) return(finish("converged"))
    if (f < 0) break
    if (lower <= floor) return(finish("tooLow"))
    if (spent()) return(finish("maxProbes"))
    b <- lower
    fb <- f
    width <- 2 * width
    lower <- max(floor, lower - width)
    widenings <- widenings + 1L
  }
  a <- lower
  fa <- f

  # 2. Climb until the target is bracketed: a is the highest probe below it,
  # prevA the one before (or the anchor, a point known without probing).
  prevA <- NA_real_
  prevFa <- NA_real_
  while (is.na(b)) {
    if (spent()) return(finish("maxProbes"))
    if (is.na(prevA)) {
      # No slope yet: the first interior probe.
      x <- if (!is.null(first) && first > a && first < upper) first else
        a + (upper - a) / 4
    } else {
      maxStep <- 2 * (a - prevA)
      slope <- (fa - prevFa) / (a - prevA)
      step <- if (slope > 0) -fa / slope else maxStep
      x <- a + min(step, maxStep)
    }
    if (x >= upper) {
      if (upperProbed) {
        if (widenings >= maxWiden) return(finish("tooHigh"))
        upper <- 2 * upper
        widenings <- widenings + 1L
        upperProbed <- FALSE
        next
      }
      x <- upper
      upperProbed <- TRUE
    }
    f <- probe(x)
    if (hit(f)) return(finish("converged"))
    if (f > 0) {
      b <- x
      fb <- f
    } else {
      prevA <- a
      prevFa <- fa
      if (!is.null(anchor) && anchor[1L] > prevA && anchor[1L] < x &&
          anchor[2L] < target) {
        prevA <- anchor[1L]
        prevFa <- log(anchor[2L] / target)
      }
      a <- x
      fa <- f
    }
  }

  # 3. Illinois regula falsi inside [a, b], fa < 0 < fb. Safeguard: where
  # two probes have not halved the least log-distance to the target (noise,
  # or a jump in g), the next probe bisects the bracket.
  side <- 0L
  best <- min(-fa, fb)
  repeat {
    if (b - a < xTol) return(finish("step"))
    if (spent()) return(finish("maxProbes"))
    n <- length(best)
    if (n >= 3L && best[n] > best[n - 2L] / 2) {
      x <- (a + b) / 2
      best <- best[n]
    } else {
      x <- b - fb * (b - a) / (fb - fa)
      # Keep the probe strictly inside the bracket despite rounding.
      x <- min(max(x, a + (b - a) * 1e-3), b - (b - a) * 1e-3)
    }
    f <- probe(x)
    if (hit(f)) return(finish("converged"))
    if (f > 0) {
      b <- x
      fb <- f
      if (side == 1L) fa <- fa / 2
      side <- 1L
    } else {
      a <- x
      fa <- f
      if (side == -1L) fb <- fb / 2
      side <- -1L
    }
    best <- c(best, min(best[length(best)], abs(f)))
  }
}
