# hSearch(reference = ): a limit for a chart whose p0 is estimated from a
# reference sample, adjusted so that the chart's true in-control ARL is at
# least the target with probability `coverage` over the reference sample.
#
# A parametric bootstrap of the reference, in the scale of the in-control
# ARL at the estimate. With the estimate p^ standing in for the truth, each
# replicate draws a reference of m observations from p^ and estimates it by
# the user's own rule (estimateP0()), giving a chart p*. Its limit q* for
# the target when the data follow p^ (one climb of nRepBoot runs, chart p*,
# data p^) is the limit that chart needs; the in-control ARL that chart
# shows at q* when the data follow its own estimate (a second set of runs,
# chart p*, data p*) over the target is the replicate's ratio r*: how much
# higher than the target the ARL at the estimate must be. The adjusted limit
# is where the plug-in curve (chart p^, data p^) reaches the target times
# the coverage quantile of r*. Read on the chart's own curve, the ratio does
# not care where the steps of the statistic lie, which move with every
# estimate; the adjusted limit is an exact inversion of the plug-in curve,
# above its steps.
#
# The ratio is close to a smooth function of the replicate's estimate, its
# Monte Carlo noise aside. So only the first nFit of the nBoot references
# drawn are simulated; log r* is fitted on them by least squares as a
# quadratic in the estimate's coordinates (.bootTerms()), and the quantile
# is taken of the fitted values of all nBoot references, each with every
# replicate's residual added (the residuals stand for what the fit misses
# and for the noise). See .bootQuantile() (design-boot-ratio.R).

# The adjusted design for a checked search s (at p0 = the estimate) and the
# estimate est (list(p0, counts, m, pseudo) as from .reference()). Draws the
# bootstrap's references first, then runs the plug-in search and every
# replicate simulated (the first b$nFit references) from one generator
# state.
.adjustedSearch <- function(s, est, b, cl = NULL, bar = NULL) {
  b <- .bootFitSize(b, length(s$p0))
  drawn <- .bootCounts(s, est, b$nBoot)
  charts <- .estimate(drawn$counts, est$pseudo)
  if (identical(s$method, "cycles")) return(.adjustedCycles(s, est, b, drawn, charts, cl, bar))
  streams <- .bootStreams(s$nRep, cl)

  state <- new.env(parent = emptyenv())
  streams$start()
  update <- if (is.null(bar)) NULL else bar$update
  plug <- .hSearchRun(s, cl = cl, seeds = streams$plugin, state = state,
                      onLevel = update)
  sb <- s
  sb$nRep <- b$nRepBoot
  sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
  # A replicate needs only its limit: capped runs make the ARL estimates
  # lower bounds, so its limit can only come out high, never low.
  sb$capTol <- 1
  boot <- .tasks(cl, ".bootItem", .columns(charts, b$nFit), s = sb,
                 start = streams$start, seed = streams$boot,
                 done = if (!is.null(update)) function(i) update(s$arl0, 1L + i))
  empty <- colSums(drawn$counts == 0) > 0
  boot$empty <- empty[seq_len(b$nFit)]
  terms <- .bootTerms(charts, s$p0)
  q <- .bootQuantile(boot, terms, b$coverage)
  # A limit just above a step of the statistic: the limit below it checked
  # by its own guarantee, on the replicates' charts (design-steps.R).
  check <- function(st) .stepCheck(st, s, b, charts[, seq_len(b$nFit), drop = FALSE],
                                   terms, streams$start)
  .adjustedResult(plug, state$runs, s, est, b, boot, drawn$redrawn, update,
                  q, sum(empty), check)
}

# The result: the plug-in search's fields, with h the adjusted limit (the
# plug-in runs climbed on to the raised target and the curve inverted
# there) and arl0 its ARL at the estimate, and the bootstrap's own (q:
# from .bootQuantile(); empty: the references with an empty category).
.adjustedResult <- function(plug, runs, s, est, b, boot, redrawn, update, q,
                            empty, check = NULL) {
  nBoot <- b$nFit
  ratio <- q$ratio
  failed <- sum(!boot$reached)
  if (!is.finite(ratio)) {
    goal <- if (is.null(s$within)) sprintf("arl0 = %s", format(s$arl0)) else
      sprintf("P(RL <= %d) <= %s", s$within, format(s$alpha))
    .unreachable(sprintf(paste0(
      "the target %s cannot be guaranteed with coverage %s: in %d of ",
      "%d bootstrap replicates the chart cannot reach it (the %s stays ",
      "%s the target up to the highest h); choose a %s, a larger ",
      "'Uh' or 'maxProbes', or a longer reference"), goal,
      format(b$coverage), failed, nBoot,
      if (is.null(s$within)) "ARL" else "probability",
      if (is.null(s$within)) "below" else "above",
      if (is.null(s$within)) "smaller 'arl0'" else "larger 'alpha'"))
  }
  if (!is.null(s$within)) {
    return(.adjustedAlarm(plug, runs, s, est, b, boot, redrawn, update, q,
                          empty, failed))
  }
  raised <- max(1, ratio) * s$arl0
  h <- plug$h
  top <- max(h, plug$curve$hMax)
  if (raised > plug$arl0) {
    sr <- s
    sr$arl0 <- raised
    sr$Lh <- plug$h
    climb <- .climb(runs, sr, if (is.null(update)) NULL else
      function(A) update(A * s$arl0 / raised, nBoot + 2L))
    inv <- .invertCurve(climb$curve, raised, from = plug$h)
    if (is.null(inv)) {
      .unreachable(sprintf(paste0(
        "the target arl0 = %s cannot be guaranteed with coverage %s: the ",
        "chart would need an in-control ARL of %s at the estimate, which the ",
        "runs cannot reach (up to h = %s); choose a smaller 'arl0' or a ",
        "longer reference"), format(s$arl0), format(b$coverage),
        format(raised, digits = 6), format(climb$hMax, digits = 6)))
    }
    h <- inv$h
    top <- max(h, climb$hMax)
  }
  runs$continue(top)
  curve <- .newCurve(runs$curve(), runs, s$k, s$p0, s$p0, top, s$n)
  # The raised target across a step at h: the limit below it where its
  # guarantee holds (design-steps.R).
  st <- if (!is.null(check) && !.isMix(s$p0)) {
    .stepAcross(curve, raised, h, from = s$Lh, k = s$k, p0 = s$p0, n = s$n)
  }
  if (!is.null(st)) {
    st$hAbove <- h
    st <- check(st)
    if (st$taken) h <- st$hBelow
    st$allowance <- .stepAllowance(s, raised)
  }
  j <- .pieceAt(curve, h)
  pr <- .curveAt(curve, h)
  history <- rbind(plug$history,
                   data.frame(h = h, arl0 = pr$ARL, SE = pr$SE, capped = pr$capped))

  # The plug-in limit's own notes (a step at it, capped runs) describe a
  # limit that is not returned: kept in the result, not warned about.
  notes <- character(0)
  if (failed > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d bootstrap replicates the target cannot be reached; they ",
      "count as needing a limit above every other"), failed, nBoot))
  }
  # A replicate's ratio is low by about its capped share of runs: told only
  # where that can matter against the ratio's own noise.
  share <- boot$capped / b$nRepBoot
  rel <- boot$SEOwn / boot$arlOwn
  matters <- is.finite(share) & is.finite(rel) & share > .capMatters * rel
  capped <- sum(matters)
  if (capped > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d bootstrap replicates more runs reached the cap of %d ",
      "observations than their noise hides: their ratios are underestimated ",
      "by up to %s%%"), capped, nBoot, .runCap,
      format(100 * max(share[matters]), digits = 2)))
  }
  notes <- c(notes, .misfitNote(q$fit, b))
  res <- plug
  res[c("h", "arl0", "SE", "Lh", "Uh", "history", "nProbes", "nObs",
        "curve")] <- list(
    h, curve$ARL[j], curve$SE[j], max(curve$h[j], s$Lh), curve$upper[j],
    history, nrow(history), curve$nObs + sum(boot$nObs, na.rm = TRUE) +
      if (is.null(st)) 0 else st$nObs, curve)
  res$messages <- notes
  res$p0 <- est$p0
  res$step <- st
  if (!is.null(st)) {
    res$messages <- c(res$messages, .stepText(c(res, list(coverage = b$coverage))))
  }
  .adjustedNew(res, plug, ratio, b, est, boot, q$fit, empty, redrawn)
}

# The false-alarm design from a reference: the plug-in runs climbed on to
# the adjusted probability, alpha' = 1 - (1 - alpha)^(1 / ratio) (the
# raised ARL of a geometric run length), and inverted there as a
# false-alarm search; the bootstrap's fields as for an ARL design.
.adjustedAlarm <- function(plug, runs, s, est, b, boot, redrawn, update, q,
                           empty, failed) {
  ratio <- q$ratio
  alphaAdj <- if (ratio > 1) -expm1(log1p(-s$alpha) / ratio) else s$alpha
  res <- plug
  if (alphaAdj < s$alpha) {
    sr <- s
    sr$alpha <- alphaAdj
    sr$arl0 <- min(-s$within / log1p(-alphaAdj), .capOf(s) - 1)
    sr$Lh <- plug$h
    climb <- .climb(runs, sr, if (is.null(update)) NULL else
      function(A) update(A * s$arl0 / sr$arl0, b$nFit + 2L))
    curve <- .newCurve(climb$curve, runs, s$k, s$p0, s$p0, climb$hMax, s$n)
    res <- tryCatch(.alarmResult(sr, curve, climb),
                    dorvikUnreachable = function(e) e)
    if (inherits(res, "dorvikUnreachable")) {
      .unreachable(sprintf(paste0(
        "the target P(RL <= %d) <= %s cannot be guaranteed with coverage %s: ",
        "the chart would need P(RL <= %d) <= %s at the estimate: %s"),
        s$within, format(s$alpha), format(b$coverage), s$within,
        format(alphaAdj, digits = 4), conditionMessage(res)))
    }
    res$history <- rbind(plug$history, res$history)
    res$nProbes <- nrow(res$history)
  }
  notes <- res$messages
  if (failed > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d bootstrap replicates the target cannot be reached; they ",
      "count as needing a limit above every other"), failed, b$nFit))
  }
  notes <- c(notes, .misfitNote(q$fit, b))
  res$alpha <- s$alpha
  res$messages <- notes
  res$nObs <- runs$nObs() + sum(boot$nObs, na.rm = TRUE)
  res$p0 <- est$p0
  .newResult("dorvikAdjustedSearch", c(unclass(res), list(
    alphaAdjusted = alphaAdj, hPlugin = plug$h,
    arl0Plugin = plug$arl0, SEPlugin = plug$SE,
    falseAlarmPlugin = plug$falseAlarm, ratio = ratio,
    coverage = b$coverage, nBoot = b$nBoot, nFit = b$nFit,
    nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo,
    boot = boot[c("h", "arl0", "SE", "arlOwn", "SEOwn", "ratio", "reached",
                  "capped", "empty")],
    fit = q$fit, emptyBoot = empty, redrawnBoot = redrawn,
    messagesPlugin = plug$messages)), on = class(plug))
}

# The finding of a fit that misses the shape of the ratio (none otherwise).
.misfitNote <- function(fit, b) {
  if (!isTRUE(fit$misfit > .bootMisfitMax)) return(character(0))
  sprintf(paste0(
    "the replicates' log ratios are not close to a quadratic in their ",
    "estimate: the fit leaves a residual SD of %s against their Monte ",
    "Carlo noise of about %s (%s%% of their variance beyond both), taken ",
    "as noise in the quantile; %s"),
    format(fit$residualSD, digits = 3), format(fit$noiseSD, digits = 3),
    format(100 * fit$misfit, digits = 2), .moreFitText(b))
}

# The adjusted design from a reference (design-boot.R) on the cycles: the
# plug-in search, each simulated replicate's limit for the target (chart
# p*, data the estimate) and its own ARL there (chart and data p*), both on
# the cycles, and the adjusted limit a second search of the plug-in chart
# at the raised target. The replicates start from the same generator state
# as in the runs' design (common draws serially; a stream each on a
# cluster), and nothing is capped, so no replicate's ratio is cut short.
.adjustedCycles <- function(s, est, b, drawn, charts, cl = NULL, bar = NULL) {
  streams <- .bootStreams(s$nRep, cl)
  update <- if (is.null(bar)) NULL else bar$update
  streams$start()
  plug <- .hSearchCycles(s, cl = cl)
  if (!is.null(update)) update(s$arl0, 1L)
  sb <- .bootOnCycles(s, b)
  # .bootItem's replicate reads s$method (.bootReplicate()).
  boot <- .tasks(cl, ".bootItem", .columns(charts, b$nFit), s = sb,
                 start = streams$start, seed = streams$boot,
                 done = if (!is.null(update)) function(i) update(s$arl0, 1L + i))
  empty <- colSums(drawn$counts == 0) > 0
  boot$empty <- empty[seq_len(b$nFit)]
  q <- .bootQuantile(boot, .bootTerms(charts, s$p0), b$coverage)
  .cyclesAdjusted(plug, s, est, b, boot, drawn$redrawn, q, sum(empty), cl)
}

# The adjusted result on the cycles from the plug-in search, the simulated
# replicates (boot) and the ratio's quantile q: the plug-in chart searched
# again at the raised target, the bootstrap's fields as in .adjustedResult().
.cyclesAdjusted <- function(plug, s, est, b, boot, redrawn, q, empty, cl = NULL) {
  ratio <- q$ratio
  failed <- sum(!boot$reached)
  if (!is.finite(ratio)) {
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be guaranteed with coverage %s: in %d of ",
      "%d bootstrap replicates the chart cannot reach it; choose a smaller ",
      "'arl0', a larger 'Uh', or a longer reference"), format(s$arl0),
      format(b$coverage), failed, nrow(boot)))
  }
  raised <- max(1, ratio) * s$arl0
  res <- plug
  again <- 0
  if (raised > plug$arl0) {
    sr <- s
    sr$arl0 <- raised
    sr$Lh <- plug$h
    res <- .hSearchCycles(sr, cl = cl)
    again <- res$nObs
    res$history <- rbind(plug$history, res$history[nrow(res$history), ])
    res$nProbes <- nrow(res$history)
    res$target <- s$arl0
  }
  notes <- character(0)
  if (failed > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d bootstrap replicates the target cannot be reached; they ",
      "count as needing a limit above every other"), failed, nrow(boot)))
  }
  notes <- c(notes, .misfitNote(q$fit, b))
  res$messages <- notes
  res$nObs <- plug$nObs + again + sum(boot$nObs, na.rm = TRUE)
  res$p0 <- est$p0
  .adjustedNew(res, plug, ratio, b, est, boot, q$fit, empty, redrawn)
}

# The adjusted search built on the result res of the search at the
# estimate (whole runs or cycles): the plug-in search plug, the ratio used,
# the bootstrap's settings b, the estimate est, the replicates' rows and
# their fit, and the references that were empty or drawn again.
.adjustedNew <- function(res, plug, ratio, b, est, boot, fit, empty, redrawn) {
  .newResult("dorvikAdjustedSearch", c(unclass(res), list(
    hPlugin = plug$h, arl0Plugin = plug$arl0,
    SEPlugin = plug$SE, ratio = ratio, coverage = b$coverage, nBoot = b$nBoot,
    nFit = b$nFit, nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo,
    boot = boot[c("h", "arl0", "SE", "arlOwn", "SEOwn", "ratio", "reached",
                  "capped", "empty")],
    fit = fit, emptyBoot = empty, redrawnBoot = redrawn,
    messagesPlugin = plug$messages)), on = class(res))
}
