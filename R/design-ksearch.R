# The machinery of kSearch(): the streams of common random numbers, one row
# of the grid (h from the in-control runs, arl1 from the out-of-control runs
# at h), the result, and the fresh runs of the allowance picked.

# Streams of a kSearch: start() puts the generator where every allowance
# begins (serially); inControl/outOfControl are the chunk seeds on a
# cluster. fresh() gives the streams of the fresh runs of the allowance
# picked, apart from all others: list(inControl, outOfControl, run), where
# run(i, expr) evaluates expr on the fresh in-control (i = 1) or
# out-of-control (i = 2) stream. Serially these are two L'Ecuyer-CMRG
# streams from a base of runif(6) on the session's generator after the
# grid (see sim-cluster-streams.R), used in this process with the session's
# .Random.seed put back afterwards; on a cluster two more sets of chunk
# streams after those of the grid.
.kStreams <- function(nRep, cl) {
  if (!is.null(cl)) {
    nChunks <- length(.chunkSizes(nRep, .clusterChunk))
    seeds <- .chunkSeeds(4L * nChunks)
    set <- function(i) seeds[(i - 1L) * nChunks + seq_len(nChunks)]
    return(list(start = function() invisible(),
                inControl = set(1L), outOfControl = set(2L),
                fresh = function() list(inControl = set(3L),
                                        outOfControl = set(4L),
                                        run = function(i, expr) expr)))
  }
  env <- globalenv()
  if (!exists(".Random.seed", envir = env, inherits = FALSE)) stats::runif(1L)
  seed <- get(".Random.seed", envir = env, inherits = FALSE)
  list(start = function() assign(".Random.seed", seed, envir = env),
       inControl = NULL, outOfControl = NULL,
       fresh = function() {
         seeds <- .chunkSeeds(2L)
         list(inControl = NULL, outOfControl = NULL,
              run = function(i, expr) .onStream(seeds[[i]], expr))
       })
}

# Evaluates expr with the session's generator at the state `seed` (of any
# kind) and puts the session's own .Random.seed back on every way out.
.onStream <- function(seed, expr) {
  restore <- .keepSeed()
  on.exit(restore())
  assign(".Random.seed", seed, envir = globalenv())
  expr
}

# One row of the history: the search's h and arl0, and arl1 at that h from
# nRep out-of-control runs (delay = "steady": the steady-state delay of a
# delay profile at the change points tau from nRep in-control runs, and
# whether that profile settled). A failed search (its error message
# instead of a result) gives a row flagged as not reaching the target.
.kRow <- function(k, search, p0, p1, tau, nRep, cl, seeds, n = 1L,
                  maxRL = .runCap, delay = "zero") {
  steady <- identical(delay, "steady")
  if (is.character(search)) {
    row <- data.frame(k = k, h = NA_real_, arl0 = NA_real_, SE0 = NA_real_,
                      arl1 = NA_real_, SE1 = NA_real_, reached = FALSE,
                      exact = FALSE, capped1 = NA_integer_, nObs = 0)
    if (steady) row$settled <- NA
    return(row)
  }
  if (steady) {
    sim <- .delays(cl, search$h, k, p0, p1, tau, nRep, n, maxRL, seeds = seeds)
    s <- .delayEstimates(sim, tau)
    return(data.frame(k = k, h = search$h, arl0 = search$arl0, SE0 = search$SE,
                      arl1 = s$steady$delay, SE1 = s$steady$SE, reached = TRUE,
                      exact = search$exact, capped1 = sum(s$profile$capped),
                      nObs = search$nObs + sim$draws, settled = s$steady$settled))
  }
  runs <- .runs(k, p0, p1, tau, nRep, cl = cl, seeds = seeds, size = n,
                maxRL = maxRL)
  runs$continue(search$h)
  at <- runs$at(search$h)          # the one value needed, without the curve
  data.frame(k = k, h = search$h, arl0 = search$arl0, SE0 = search$SE,
             arl1 = at$ARL, SE1 = at$SE, reached = TRUE,
             exact = search$exact, capped1 = at$capped,
             nObs = search$nObs + runs$nObs())
}

# The result of the grid: the history, the allowance picked (the least
# arl1 among those that reach the target and detect the shift sooner than
# their own false alarms come) and the warning's text, not yet given. A
# partial result (the grid stopped half-way, see stoppedSearch()) may pick
# none.
.kResult <- function(kValues, rows, searches, done, arl0, p0, p1, nRep, tau,
                     n, partial = FALSE, within = NULL, alpha = NULL,
                     maxRL = .runCap, delay = "zero") {
  goal <- .goalText(arl0, within, alpha)
  fmtK <- function(k) paste(format(k, digits = 4), collapse = ", ")
  fmt <- function(x) format(x, digits = 4)
  picked <- .kPick(rows, searches, done, within)
  history <- picked$history
  spacing <- picked$spacing
  usable <- picked$usable
  searches <- searches[seq_len(done)]
  failed <- !history$reached
  reasons <- vapply(searches[failed], identity, "")
  spacingName <- if (is.null(within)) "arl0" else
    sprintf("geometric ARL at P(RL <= %s)", format(within))
  if (length(usable) == 0L && !partial) {
    slow <- which(history$slower)
    .noAllowance(sprintf(paste0(
      "no allowance of 'kValues' gives a chart with the target in-control ",
      "%s and an estimate of arl1 below its own arl0: %s. Change 'kValues' ",
      "or '%s' (or 'tau', where every out-of-control run signals before it; ",
      "or 'p1', for a shift that the chart cannot tell from noise)"),
      goal$full, paste(c(
        if (any(failed)) sprintf("for k = %s, %s", fmt(history$k[failed]), reasons),
        if (any(history$reached & is.na(history$arl1)))
          sprintf("for k = %s every %s run signalled before tau = %d",
                  fmtK(history$k[history$reached & is.na(history$arl1)]),
                  if (delay == "steady") "in-control" else "out-of-control",
                  tau[length(tau)]),
        if (length(slow))
          sprintf(paste0("for k = %s the chart is slower after the shift than ",
                         "in control (arl1 %s, %s %s)"), fmtK(history$k[slow]),
                  fmtK(history$arl1[slow]), spacingName, fmtK(spacing[slow]))),
        collapse = "; "), goal$arg))
  }
  best <- picked$best
  searches <- .kKeepPaths(searches, rows, done, within)

  message <- .kMessages(history, kValues, best, partial, failed, reasons, goal,
                        tau, within, delay, maxRL, spacingName)

  pick <- function(col) if (is.na(best)) NA_real_ else history[[col]][best]
  res <- .newResult("dorvikKSearch", list(
    k = pick("k"), h = pick("h"), arl0 = pick("arl0"), SE0 = pick("SE0"),
    arl1 = pick("arl1"), SE1 = pick("SE1"),
    history = history[, names(history) != "nObs"],
    searches = searches, search = NULL, fresh = FALSE,
    target = if (is.null(within)) arl0 else NA_real_, within = within,
    alpha = alpha, p0 = p0, p1 = p1, nRep = nRep, tau = tau, n = n,
    maxRL = maxRL, delay = delay, messages = message,
    status = if (partial) "interrupted" else "done",
    nObs = sum(history$nObs),
    kept = if (partial) sprintf(paste0(
      "the %s k = %s done so far %s kept (the last one's search was ",
      "not finished)"), if (nrow(history) == 1L) "allowance" else "allowances",
      fmtK(history$k), if (nrow(history) == 1L) "is" else "are")))
  # The rows whose limit lies just above a step (design-steps.R); no field
  # without one.
  if (is.null(within)) res$steps <- .kSteps(kValues[seq_len(done)], searches, arl0)
  res
}

# The rows done so far as the history (with falseAlarm for a false-alarm
# design, and slower), the spacing of each row's false alarms, the usable
# rows and the best of them (NA for none): the least arl1 among the rows
# that reach the target and detect the shift sooner than their own false
# alarms come. Each row's standing is its own, so a row that is not the
# best of the first rows is never the best of more.
.kPick <- function(rows, searches, done, within = NULL) {
  history <- do.call(rbind, rows[seq_len(done)])
  if (!is.null(within)) {
    history$falseAlarm <- vapply(searches[seq_len(done)], function(x) {
      if (is.list(x)) x$falseAlarm else NA_real_
    }, 0)
  }
  # A chart that is slower after the shift than between its false alarms
  # does not detect the shift at all; such a row is flagged and never picked.
  # A false-alarm design's runs stop after the window, so its arl0 is only a
  # lower bound; the spacing of its false alarms is read instead as the ARL
  # of a geometric run length with its P(RL <= within).
  spacing <- if (is.null(within)) history$arl0 else -within / log1p(-history$falseAlarm)
  history$slower <- history$reached & !is.na(history$arl1) &
    history$arl1 >= spacing
  usable <- which(history$reached & !is.na(history$arl1) & !history$slower)
  best <- if (length(usable)) usable[which.min(history$arl1[usable])] else NA_integer_
  list(history = history, spacing = spacing, usable = usable, best = best)
}

# Only the best allowance so far keeps its runs' paths (12 bytes a record):
# called after every row, the grid holds at most two sets of them.
.kKeepPaths <- function(searches, rows, done, within = NULL) {
  best <- .kPick(rows, searches, done, within)$best
  for (i in setdiff(seq_len(done), best)) {
    if (is.list(searches[[i]]) && !is.null(searches[[i]]$curve$paths)) {
      searches[[i]]$curve$paths <- NULL
    }
  }
  searches
}

# The picked allowance's h and arl0 from a fresh search (setup: the
# allowance's checked arguments; design(setup, seeds, step): the grid's
# own search, plain, from a reference or from a risk model, shown as step
# `step` of the progress bar) and its arl1
# from fresh out-of-control runs at that h, on streams that took no part in
# the choice. Should the fresh search not reach the target, the choice's
# values stay, and the warning says so. Then the warning about a shift that
# the grid cannot detect in time, from the values reported.
.kFresh <- function(res, setup, streams, cl, design, step = 1L) {
  fresh <- streams$fresh()
  search <- fresh$run(1L, tryCatch(
    design(setup, fresh$inControl, step),
    dorvikUnreachable = function(e) conditionMessage(e)))
  message <- res$messages
  if (is.character(search)) {
    message <- c(message, sprintf(paste0(
      "the fresh runs for the allowance picked, k = %s, did not reach the ",
      "target (%s): its h, arl0 and arl1 are those of the choice (biased ",
      "low by the selection)"), format(res$k, digits = 4), search))
  } else {
    row <- fresh$run(2L, .kRow(res$k, search, res$p0, res$p1, res$tau,
                               res$nRep, cl, fresh$outOfControl, res$n,
                               res$maxRL, res$delay))
    res[c("h", "arl0", "SE0", "arl1", "SE1")] <-
      list(search$h, search$arl0, search$SE, row$arl1, row$SE1)
    res$search <- search
    res$fresh <- TRUE
    res$nObs <- res$nObs + row$nObs
    if (length(search$messages)) {
      message <- c(message, sprintf("the fresh search for k = %s: %s",
                                    format(res$k, digits = 4),
                                    .joinMessages(search$messages)))
    }
  }
  if (!is.na(res$arl1) && !is.na(res$target) && res$arl1 >= res$target) {
    message <- c(message, sprintf(paste0(
      "no allowance of the grid detects this shift sooner than the ",
      "false-alarm spacing asked for: the least arl1, %s at k = %s, is not ",
      "below the target arl0 = %s"), format(res$arl1, digits = 5),
      format(res$k, digits = 4), format(res$target)))
  }
  res$messages <- message
  res
}

# The grid of allowances by default, for d categories.
.kGrid <- function(d) (d - 1) * c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5)

# Every allowance's search checked for a resolved design input d
# (design-input.R) before the first draw: list(setups, kValues, tau, delay,
# arl0), the grid sorted, arl0 the progress bar's scale.
.kSetup <- function(d, kValues, nRep, tau, tauGiven, delay, delayGiven, search) {
  maxRL <- .checkMaxRL(d$maxRL)
  arl0 <- d$arl0
  if (d$target == "arl0") {
    arl0 <- .checkNumber(arl0, "arl0", lower = 1, upper = maxRL,
                        lowerInclusive = FALSE, upperInclusive = FALSE)
  }
  kValues <- .checkNumbers(kValues, "kValues", lower = 0)
  n <- .checkWhole(d$n, "n", lower = 1, upper = .Machine$integer.max)
  .checkAllowance(kValues, .allowanceP(d$p0), "kValues", index = TRUE, n = n)
  if (anyDuplicated(kValues)) {
    i <- anyDuplicated(kValues)
    stop(sprintf("'kValues' must not repeat a value; entry %d repeats %s", i,
                 format(kValues[i], digits = 15)), call. = FALSE)
  }
  kValues <- sort(kValues)
  nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  delay <- .checkDelayKind(delay, !delayGiven)
  if (delay == "steady") {
    if (tauGiven) tau <- .checkDelayTaus(tau, maxRL)
  } else {
    tau <- .checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  }
  setups <- lapply(kValues, function(k) {
    do.call(.hSearchSetup, c(list(k = k, p0 = d$p0, arl0 = arl0, nRep = nRep,
                                  n = n, within = d$within, alpha = d$alpha,
                                  arl0Given = d$arl0Given, maxRL = maxRL,
                                  capArg = d$source == "given"), search))
  })
  if (d$target == "alarm") arl0 <- setups[[1L]]$arl0
  if (delay == "steady" && !tauGiven) tau <- .steadyTaus(arl0)
  if (if (.isMix(d$p0)) identical(d$p1$profiles, d$p0$profiles) else all(d$p1 == d$p0)) {
    stop("'p1' equals 'p0': there is no shift to detect; give the shifted probabilities",
         call. = FALSE)
  }
  list(setups = setups, kValues = kValues, tau = tau, delay = delay,
       arl0 = arl0, nRep = nRep, n = n, maxRL = maxRL)
}

# An allowance's search on the design input d: plain, from a reference or
# from a risk model, shown as step `step` of the bar. An adjusted design's
# own steps (the plug-in search, each replicate simulated, the climb to
# the raised target) are shares of that step.
.kAllowance <- function(d, setup, seeds, step, bar, cl) {
  onLevel <- inner <- NULL
  if (!is.null(bar$update)) {
    onLevel <- function(A) bar$update(A, step)
    if (d$source != "given") {
      stages <- 2L + if (d$source == "riskModel") d$boot$nBoot else d$boot$nFit
      inner <- function(A, stage = 1L) {
        bar$update(setup$arl0 * (stage - 1 + min(1, max(A, 0) / setup$arl0)) / stages, step)
      }
    }
  }
  switch(d$source,
    riskModel = .riskDesign(setup, d$risk$model, d$risk$P, d$boot, inner),
    reference = .adjustedSearch(setup, d$est, d$boot, cl = cl,
                                bar = if (!is.null(inner)) list(update = inner)),
    given = .hSearchRun(setup, cl = cl, seeds = seeds, onLevel = onLevel))
}

# kSearch() on a resolved design input d: every allowance of the grid
# designed from the same generator state (the common random numbers), its
# arl1 (or steady-state delay) read, the quickest picked, and its values
# from fresh runs.
.kDesign <- function(d, kValues, nRep, tau, tauGiven, delay, delayGiven,
                     search, cl, progress) {
  ks <- .kSetup(d, kValues, nRep, tau, tauGiven, delay, delayGiven, search)
  setups <- ks$setups; kValues <- ks$kValues; tau <- ks$tau; delay <- ks$delay
  p0 <- d$p0; p1 <- d$p1; n <- ks$n; nRep <- ks$nRep; maxRL <- ks$maxRL
  progress <- .checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  # The common random numbers: serially the generator state at entry,
  # restored before each allowance; on a cluster one set of chunk streams
  # for the in-control runs and one for the out-of-control runs.
  # With a reference the adjusted searches draw their own streams, on a
  # cluster too, from the state start() restores.
  streams <- .kStreams(nRep, if (d$source != "reference") cl)
  design <- function(setup, seeds, step) .kAllowance(d, setup, seeds, step, bar, cl)
  nK <- length(kValues)
  # One more step of the bar for the fresh runs of the allowance picked.
  bar <- .searchBar(progress, ks$arl0, steps = nK + 1L)
  on.exit(bar$close(), add = TRUE)
  rows <- vector("list", nK)
  searches <- vector("list", nK)
  done <- 0L
  within <- setups[[1L]]$within
  result <- function(partial = FALSE) {
    .kAdjusted(.kResult(kValues, rows, searches, done, ks$arl0, p0, p1, nRep,
                        tau, n, partial = partial, within = within,
                        alpha = setups[[1L]]$alpha, maxRL = maxRL,
                        delay = delay), d)
  }
  res <- .keepStopped({
    for (i in seq_len(nK)) {
      streams$start()
      searches[i] <- list(tryCatch(
        design(setups[[i]], streams$inControl, i),
        dorvikUnreachable = function(e) conditionMessage(e)))
      rows[[i]] <- .kRow(kValues[i], searches[[i]], p0, p1, tau, nRep, cl,
                         streams$outOfControl, n, maxRL, delay)
      done <- i
      searches <- .kKeepPaths(searches, rows, done, within)
    }
    res <- .kResult(kValues, rows, searches, done, ks$arl0, p0, p1, nRep, tau, n,
                    within = within, alpha = setups[[1L]]$alpha,
                    maxRL = maxRL, delay = delay)
    # The pick's h, arl0 and arl1 from fresh runs, which took no part in
    # the choice: the allowance whose h came out low by chance also looks
    # quickest, so the choice's own values are biased.
    res <- .kFresh(res, setups[[match(res$k, kValues)]], streams, cl, design,
                   step = nK + 1L)
    .kAdjusted(res, d)
  }, function() if (done > 0L) result(partial = TRUE), "kSearch")
  .warnEach(res)
  res
}

# A grid designed from a reference or a risk model (d: the design input):
# each allowance's raise of the target (history$ratio, NA where its search
# failed) and the fields of the estimated model. From a reference the
# estimate, named by category, is p0; from a risk model p0 stays the fit's
# case mix, and the fields are those of hSearch(model = ): no counts, the
# reference cases' number as m, the chart's cases and the fit's profiles.
.kAdjusted <- function(res, d) {
  if (d$source == "given") return(res)
  res$history$ratio <- vapply(res$searches, function(x)
    if (is.list(x)) x$ratio else NA_real_, 0)
  b <- d$boot
  est <- d$est
  if (d$source == "riskModel") {
    est <- list(m = nrow(d$risk$model$data), counts = NULL, pseudo = 0)
  } else {
    res$p0 <- est$p0
    # A category with 0 to 3 counts (design-rare.R), at the pick.
    res$messages <- c(res$messages, .rareNote(est, res$k, res$h, res$n, remedy = FALSE))
  }
  res <- .newResult("dorvikAdjustedKSearch", c(unclass(res), list(
    coverage = b$coverage, nBoot = b$nBoot, nFit = b$nFit,
    nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo)), on = class(res))
  if (d$source != "riskModel") return(res)
  .newResult("dorvikRiskKSearch", c(unclass(res), list(
    riskModel = TRUE, cases = nrow(d$risk$model$cases), profiles = d$risk$P)),
    on = class(res))
}

# The findings of a grid (.kResult()), one sentence each: a partial grid,
# allowances that cannot reach the target, every run signalling before the
# change point, unsettled delay profiles, charts slower after the shift,
# true steps, capped out-of-control runs, and a pick at an end of the grid.
.kMessages <- function(history, kValues, best, partial, failed, reasons, goal,
                       tau, within, delay, maxRL, spacingName) {
  fmtK <- function(k) paste(format(k, digits = 4), collapse = ", ")
  fmt <- function(x) format(x, digits = 4)
  message <- character(0)
  if (partial) {
    message <- c(message, sprintf(
      "stopped after %s (k = %s); the result is partial",
      .count(nrow(history), "allowance"), .andList(format(history$k, digits = 4))))
  }
  if (any(failed)) {
    message <- c(message, paste0(paste0(sprintf(paste0(
      "for k = %s the in-control %s cannot be brought to the target %s (%s)"),
      fmt(history$k[failed]), goal$what, goal$target, reasons),
      collapse = "; "), if (sum(failed) == 1L) ": never chosen"
      else ": these allowances are never chosen"))
  }
  early <- history$reached & is.na(history$arl1)
  if (any(early)) {
    message <- c(message, sprintf(paste0(
      "for k = %s every %s run signalled %s the change ",
      "point tau = %d, so arl1 is not estimated there; choose a smaller ",
      "'tau' or a larger 'arl0'"), fmtK(history$k[early]),
      if (delay == "steady") "in-control" else "out-of-control",
      if (delay == "steady") "at or before the last" else "before",
      tau[length(tau)]))
  }
  settled <- if (is.null(history$settled)) rep(NA, nrow(history)) else history$settled
  unsettled <- history$reached & !is.na(history$arl1) & !is.na(settled) & !settled
  if (any(unsettled)) {
    message <- c(message, sprintf(paste0(
      "for k = %s the delay profile has not settled by the last change point, ",
      "tau = %d: its steady-state delay may be off; give later change points ",
      "in 'tau'"), fmtK(history$k[unsettled]), tau[length(tau)]))
  }
  if (any(history$slower)) {
    message <- c(message, sprintf(paste0(
      "for k = %s the chart is slower after the shift than in control ",
      "(arl1 not below its own %s): never chosen"),
      fmtK(history$k[history$slower]), spacingName))
  }
  steps <- history$reached & !history$exact
  if (any(steps)) {
    message <- c(message, sprintf(paste0(
      "for k = %s the in-control %s jumps across the target by a true step; ",
      "the smallest h %s is used (%s)"),
      fmtK(history$k[steps]), goal$what,
      if (is.null(within)) "above it" else "that meets it",
      if (is.null(within)) "arl0 above the target" else sprintf("%s below alpha", goal$what)))
  }
  if (any(history$capped1 > 0L, na.rm = TRUE)) {
    message <- c(message, sprintf(paste0(
      "for k = %s some out-of-control runs reached the cap of %d ",
      "observations; their arl1 is underestimated"),
      fmtK(history$k[which(history$capped1 > 0L)]), maxRL))
  }
  # k = 0 is the least allowance there is: nothing lies beyond it.
  if (!partial && length(kValues) > 1L &&
      ((best == 1L && kValues[1L] > 0) || best == length(kValues))) {
    # What to do next: at the lower end the grid can run on down to k = 0;
    # where the neighbour's arl1 is within the noise, the choice hardly matters.
    nb <- if (best == 1L) 2L else length(kValues) - 1L
    gap <- abs(history$arl1[best] - history$arl1[nb])
    close <- is.finite(gap) && history$reached[nb] &&
      gap < 2 * sqrt(history$SE1[best]^2 + history$SE1[nb]^2)
    message <- c(message, sprintf(paste0(
      "the least arl1 lies at the %s end of the grid, k = %s: the best ",
      "allowance may lie beyond it; extend 'kValues'%s%s"),
      if (best == 1L) "lower" else "upper", format(history$k[best], digits = 4),
      if (best == 1L) " with smaller allowances, down to k = 0 (the least there is)" else "",
      if (close) sprintf(paste0(
        " (its arl1 %.4g and the %.4g of k = %s differ by less than twice their ",
        "combined SE: allowances near this end detect the shift about equally ",
        "soon, and any of them will do)"), history$arl1[best], history$arl1[nb],
        format(history$k[nb], digits = 4)) else ""))
  }
  message
}
