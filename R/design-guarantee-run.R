# chartGuarantee()'s design put together: the plug-in runs, the
# replicates and their second level through the executor, the bounds and
# intervals read from them (design-guarantee.R), the notes of rare
# categories (design-rare.R) and the result. Kept apart from the pieces
# it calls, so that those files do not call each other round.

# chartGuarantee() for a checked chart (h, k) and reference estimate est,
# the bootstrap's settings b: the plug-in runs at the estimate, the
# design's replicates solved for the bound (and for P(RL <= within)), the
# interval replicates at the chart's own limit with their second level,
# the bounds and intervals read from them, the findings warned, and the
# result.
.guarantee <- function(h, k, est, b, nRep, n, within, cl, progress) {
  s <- list(k = k, p0 = est$p0, n = n)
  drawn <- .bootCounts(s, est, b$nBoot)
  charts <- .estimate(drawn$counts, est$pseudo)
  streams <- .bootStreams(nRep, cl)
  # On a cluster the bar moves once per set of replicates.
  per <- .guaranteeSecondPer
  bar <- .searchBar(progress, 1,
                    steps = 1L + 2L * b$nFit * (1L + !is.null(within)) + (1L + per) * b$nFit)
  on.exit(bar$close(), add = TRUE)

  streams$start()
  plug <- .guaranteeRuns(k, est$p0, est$p0, h, nRep, n, within, cl = cl,
                         seeds = streams$plugin)
  if (!(plug$ARL > 1 && plug$ARL < .runCap - 1)) {
    stop(sprintf(paste0(
      "the chart's in-control ARL at the estimate is %s: the guarantee needs ",
      "one above 1 and below the cap of %d observations per run"),
      format(plug$ARL, digits = 6), .runCap), call. = FALSE)
  }
  if (!is.null(bar$update)) bar$update(1, 1L)
  terms <- .bootTerms(charts, est$p0)
  levels <- c(lower = (1 - b$coverage) / 2, bound = b$coverage,
              upper = (1 + b$coverage) / 2)
  # The design's replicates (.bootReplicate()) for the target the chart
  # has at the estimate: each one's limit for it with the data from the
  # estimate, and the ARL (or probability) its chart shows there at its own.
  simulated <- 0
  replicate <- function(sb, from) {
    sb$nRep <- b$nRepBoot
    sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
    sb$capTol <- 1
    rows <- .tasks(cl, ".bootItem", .columns(charts, b$nFit), s = sb,
                   start = streams$start, seed = streams$boot,
                   done = if (!is.null(bar$update)) function(i) bar$update(1, from + i))
    simulated <<- simulated + sum(rows$nObs, na.rm = TRUE)
    rows
  }
  quant <- function(frame) {
    q <- lapply(levels, function(l) .bootQuantile(frame, terms, l))
    structure(list(ratio = vapply(q, `[[`, 0, "ratio"), fit = q$bound$fit),
              boot = frame)
  }
  sol <- .guaranteeSolve(function(T) .hSearchSetup(k, est$p0, arl0 = T, n = n),
                         plug$ARL, function(s, from) quant(replicate(s, from)), 1L, b$nFit)
  boot <- sol$boot
  alarm <- NULL
  solP <- NULL
  bootP <- NULL
  if (!is.null(within)) {
    # In the scale of an ARL: within / -log(1 - P).
    solP <- .guaranteeSolve(
      function(T) .hSearchSetup(k, est$p0, n = n, within = within,
                                alpha = -expm1(-within / T), arl0Given = FALSE),
      within / -log1p(-plug$P), function(s, from) quant(replicate(s, from)),
      1L + 2L * b$nFit, b$nFit,
      # a false-alarm design near alpha = 1 says little
      usable = function(T) -expm1(-within / T) < 0.99)
    bootP <- solP$boot
  }
  # The interval replicates, at the chart's own limit.
  from <- 1L + 2L * b$nFit * (1L + !is.null(within))
  fitCharts <- charts[, seq_len(b$nFit), drop = FALSE]
  rowsI <- .tasks(cl, ".guaranteeItem",
                  lapply(.columns(fitCharts), function(chart) list(chart = chart)),
                  k = k, law = est$p0, h = h, nRep = b$nRepBoot, n = n, within = within,
                  start = streams$start, seed = streams$boot,
                  done = if (!is.null(bar$update)) function(i) bar$update(1, from + i))
  if (!is.null(bar$update)) bar$update(1, from + b$nFit)
  simulated <- simulated + sum(rowsI$nObs)
  # Their second level, for the studentised intervals.
  from <- from + b$nFit
  second <- .guaranteeSecond(k, fitCharts, est, h, b$nRepBoot, n, within, streams$start,
                             cl = cl, seed = streams$boot,
                             done = if (!is.null(bar$update)) function(i) bar$update(1, from + i))
  if (!is.null(bar$update)) bar$update(1, from + per * b$nFit)
  simulated <- simulated + sum(second$rows$nObs)
  # A bound the design's replicates leave infinite is read at the chart's
  # own limit instead (.guaranteeAtLimit()).
  atLimit <- character(0)
  boundOf <- function(T, frame, A, what) {
    if (is.finite(T)) return(T)
    atLimit <<- c(atLimit, what)
    .guaranteeAtLimit(A, frame, terms, b$coverage)
  }
  frameA <- .guaranteeFrame(rowsI)
  boundA <- boundOf(sol$T[["bound"]], frameA, plug$ARL, "in-control ARL")
  stA <- .guaranteeStudent(rowsI, second, fitCharts, est$p0)
  intA <- .guaranteeInterval(plug$ARL, stA$frame, terms, b$coverage, boundA, plain = frameA)
  plainA <- .guaranteeInterval(plug$ARL, frameA, terms, b$coverage, boundA)$ratio
  stA$ratio <- .guaranteeInterval(plug$ARL, stA$frame, terms, b$coverage, boundA)$ratio
  arl <- c(estimate = plug$ARL, bound = boundA, intA$T)
  intP <- NULL
  stP <- NULL
  plainP <- NULL
  if (!is.null(within)) {
    toP <- function(T) -expm1(-within / T)
    # The upper end of the interval in the scale of an ARL is the
    # probability's lower end.
    frameP <- .guaranteeFrame(rowsI, P = TRUE)
    boundP <- boundOf(solP$T[["bound"]], frameP, solP$A, sprintf("P(RL <= %s)", within))
    stP <- .guaranteeStudent(rowsI, second, fitCharts, est$p0, P = TRUE)
    intP <- .guaranteeInterval(solP$A, stP$frame, terms, b$coverage, boundP, plain = frameP)
    plainP <- .guaranteeInterval(solP$A, frameP, terms, b$coverage, boundP)$ratio
    stP$ratio <- .guaranteeInterval(solP$A, stP$frame, terms, b$coverage, boundP)$ratio
    alarm <- c(estimate = plug$P, bound = toP(boundP),
               lower = toP(intP$T[["upper"]]), upper = toP(intP$T[["lower"]]))
  }
  qa <- list(bound = list(fit = sol$fit))

  notes <- character(0)
  if (length(atLimit)) {
    notes <- c(notes, sprintf(paste0(
      "so many of the design's replicates reach their target already at the ",
      "lowest limit (h = 0) that they give no usable bound for the %s; its bound is ",
      "read from the replicates at the chart's own limit h instead, as the ",
      "two-sided interval is"), .andList(atLimit)))
  }
  capped2 <- tapply(second$rows$capped > 0L, factor(second$rows$replicate, seq_len(b$nFit)), any)
  capped <- sum(boot$capped > 0L | rowsI$capped > 0L | capped2 |
                  if (is.null(bootP)) FALSE else bootP$capped > 0L)
  if (plug$capped > 0L || capped > 0L) {
    notes <- c(notes, sprintf(paste0(
      "some runs reached the cap of %d observations (%s): the ARLs there ",
      "are underestimated"), .runCap,
      .andList(c(if (plug$capped > 0L) "at the estimate",
                 if (capped > 0L) sprintf("in %d of %d bootstrap replicates",
                                          capped, b$nFit)))))
  }
  misfit <- qa$bound$fit$misfit
  if (isTRUE(misfit > .bootMisfitMax)) {
    notes <- c(notes, sprintf(paste0(
      "the replicates' log ratios are not close to a quadratic in their ",
      "estimate (%s%% of their variance beyond the fit and their Monte ",
      "Carlo noise), taken as noise in the quantiles; %s"),
      format(100 * misfit, digits = 2), .moreFitText(b)))
  }
  # A category with 0 to 3 counts (R/design-rare.R).
  notes <- c(notes, .rareNote(est, k, h, n, remedy = FALSE))
  for (note in notes) warning(note, call. = FALSE)

  .newResult("dorvikGuarantee", list(
    h = h, k = k, p0 = est$p0, m = est$m, counts = est$counts,
    pseudo = est$pseudo, n = n, coverage = b$coverage, within = within,
    arl0 = arl, SE = plug$SE, falseAlarm = alarm, SEFalseAlarm = plug$SEP,
    ratio = plug$ARL / sol$T, ratioFalseAlarm = if (!is.null(solP)) solP$A / solP$T,
    ratioInterval = intA$ratio,
    ratioIntervalFalseAlarm = if (!is.null(intP)) intP$ratio,
    ratioIntervalPlain = plainA, ratioIntervalPlainFalseAlarm = plainP,
    # The ends of the two-sided intervals moved to the one-sided bound, so
    # that the bound lies inside (for P(RL <= within) its upper end is
    # the ARL scale's lower one).
    heldInterval = intA$held,
    heldIntervalFalseAlarm = if (!is.null(intP)) c(lower = intP$held[["upper"]],
                                                   upper = intP$held[["lower"]]),
    student = stA[c("model", "mu", "gamma", "shift", "scale", "ratio")],
    studentFalseAlarm = if (!is.null(stP)) stP[c("model", "mu", "gamma", "shift", "scale", "ratio")],
    bootInterval = rowsI, bootSecond = second$rows,
    targets = sol$targets, targetsFalseAlarm = if (!is.null(solP)) solP$targets,
    nRep = nRep, nBoot = b$nBoot, nFit = b$nFit, nRepBoot = b$nRepBoot,
    boot = boot, bootFalseAlarm = bootP, fit = qa$bound$fit, fitFalseAlarm = if (!is.null(solP)) solP$fit,
    emptyBoot = sum(colSums(drawn$counts == 0) > 0), redrawnBoot = drawn$redrawn,
    nObs = plug$nObs + simulated, messages = notes))
}
