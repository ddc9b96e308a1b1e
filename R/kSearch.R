# kSearch(): the allowance k with the quickest detection of a shift from p0
# to p1 among charts of equal in-control ARL. For every k of the grid, one
# set of in-control runs gives h (hSearch()'s climb and inversion), and one
# set of out-of-control runs (p1 from the change point tau) gives arl1 at
# that h. Every allowance starts from the same generator state, so that the
# differences in arl1 between allowances are not swamped by noise. Its help
# page is man/kSearch.Rd (written by hand; keep the two in step).
kSearch <- function(p0, p1, arl0 = 370,
                    kValues = (length(p0) - 1) *
                      c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
                    nRep = 10000, tau = 0, ..., n = 1, cl = NULL,
                    progress = dorvikProgress(), within = NULL,
                    alpha = NULL) {
  # Every argument is checked, for every k, before the first draw.
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  checkSameLength(p1, p0, "p1", "p0")
  p1 <- checkProb(p1, "p1", allowZero = TRUE)
  alarm <- !is.null(within) || !is.null(alpha)    # on a false alarm, see hSearch-alarm.R
  arl0Given <- !missing(arl0)
  if (!alarm) {
    arl0 <- checkNumber(arl0, "arl0", lower = 1, upper = .runCap,
                        lowerInclusive = FALSE, upperInclusive = FALSE)
  }
  kValues <- checkNumbers(kValues, "kValues", lower = 0)
  n <- checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
  checkAllowance(kValues, p0, "kValues", index = TRUE, n = n)
  if (anyDuplicated(kValues)) {
    i <- anyDuplicated(kValues)
    stop(sprintf("'kValues' must not repeat a value; entry %d repeats %s", i,
                 format(kValues[i], digits = 15)), call. = FALSE)
  }
  kValues <- sort(kValues)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  tau <- checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  dots <- list(...)
  allowed <- c("Lh", "Uh", "tol", "maxProbes")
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
    do.call(.hSearchSetup, c(list(k = k, p0 = p0, arl0 = arl0, nRep = nRep,
                                  n = n, within = within, alpha = alpha,
                                  arl0Given = arl0Given), dots))
  })
  if (alarm) arl0 <- setups[[1L]]$arl0    # the progress bar's scale
  progress <- checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  # The common random numbers: serially the generator state at entry,
  # restored before each allowance; on a cluster one set of chunk streams
  # for the in-control runs and one for the out-of-control runs.
  streams <- .kStreams(nRep, cl)

  nK <- length(kValues)
  bar <- .searchBar(progress, arl0, steps = nK)
  on.exit(bar$close(), add = TRUE)
  rows <- vector("list", nK)
  searches <- vector("list", nK)
  done <- 0L
  out <- tryCatch({
    for (i in seq_len(nK)) {
      streams$start()
      step <- i
      searches[i] <- list(tryCatch(
        .hSearchRun(setups[[i]], cl = cl, seeds = streams$inControl,
                    onLevel = if (!is.null(bar$update))
                      function(A) bar$update(A, step)),
        dorvikUnreachable = function(e) conditionMessage(e)))
      rows[[i]] <- .kRow(kValues[i], searches[[i]], p0, p1, tau, nRep, cl,
                         streams$outOfControl, n)
      done <- i
    }
    NULL
  }, interrupt = function(e) "interrupted")

  .kResult(kValues, rows, searches, done, arl0, p0, p1, nRep, tau, n,
           interrupted = identical(out, "interrupted"),
           within = setups[[1L]]$within, alpha = setups[[1L]]$alpha)
}

# Streams of a kSearch: start() puts the generator where every allowance
# begins (serially); inControl/outOfControl are the chunk seeds on a cluster.
.kStreams <- function(nRep, cl) {
  if (!is.null(cl)) {
    nChunks <- length(.chunkSizes(nRep, .clusterChunk))
    seeds <- .chunkSeeds(2L * nChunks)
    return(list(start = function() invisible(),
                inControl = seeds[seq_len(nChunks)],
                outOfControl = seeds[nChunks + seq_len(nChunks)]))
  }
  env <- globalenv()
  if (!exists(".Random.seed", envir = env, inherits = FALSE)) stats::runif(1L)
  seed <- get(".Random.seed", envir = env, inherits = FALSE)
  list(start = function() assign(".Random.seed", seed, envir = env),
       inControl = NULL, outOfControl = NULL)
}

# One row of the history: the search's h and arl0, and arl1 at that h from
# nRep out-of-control runs. A failed search (its error message instead of a
# result) gives a row flagged as not reaching the target.
.kRow <- function(k, search, p0, p1, tau, nRep, cl, seeds, n = 1L) {
  if (is.character(search)) {
    return(data.frame(k = k, h = NA_real_, arl0 = NA_real_, SE0 = NA_real_,
                      arl1 = NA_real_, SE1 = NA_real_, reached = FALSE,
                      exact = FALSE, capped1 = NA_integer_, nObs = 0))
  }
  runs <- .runs(k, p0, p1, tau, nRep, cl = cl, seeds = seeds, size = n)
  runs$continue(search$h)
  at <- runs$at(search$h)          # the one value needed, without the curve
  data.frame(k = k, h = search$h, arl0 = search$arl0, SE0 = search$SE,
             arl1 = at$ARL, SE1 = at$SE, reached = TRUE,
             exact = search$exact, capped1 = at$capped,
             nObs = search$nObs + runs$nObs())
}

.kResult <- function(kValues, rows, searches, done, arl0, p0, p1, nRep, tau,
                     n, interrupted, within = NULL, alpha = NULL) {
  goal <- .goalText(arl0, within, alpha)
  fmtK <- function(k) paste(format(k, digits = 4), collapse = ", ")
  if (done == 0L) {
    stop("kSearch() was interrupted before its first allowance was done",
         call. = FALSE)
  }
  history <- do.call(rbind, rows[seq_len(done)])
  searches <- searches[seq_len(done)]
  if (!is.null(within)) {
    history$falseAlarm <- vapply(searches, function(x) if (is.list(x)) x$falseAlarm else NA_real_, 0)
  }
  failed <- !history$reached
  reasons <- vapply(searches[failed], identity, "")
  usable <- which(history$reached & !is.na(history$arl1))
  if (length(usable) == 0L) {
    stop(sprintf(paste0(
      "no allowance of 'kValues' gives a chart with the target in-control ",
      "%s and an estimate of arl1: %s. Change 'kValues' or '%s' (or 'tau', ",
      "where every out-of-control run signals before it)"),
      goal$full, paste(c(
        sprintf("for k = %s, %s", fmtK(history$k[failed]), reasons),
        if (any(history$reached))
          sprintf("for k = %s every out-of-control run signalled before tau = %d",
                  fmtK(history$k[history$reached]), tau)),
        collapse = "; "), goal$arg), call. = FALSE)
  }
  best <- usable[which.min(history$arl1[usable])]
  # Only the chosen allowance keeps its runs' paths (12 bytes a record).
  for (i in setdiff(which(history$reached), best)) searches[[i]]$curve$paths <- NULL

  message <- character(0)
  if (interrupted) {
    message <- c(message, sprintf(
      "interrupted after %s of %d (k = %s); the result is partial",
      .count(nrow(history), "allowance"), length(kValues),
      .andList(format(history$k, digits = 4))))
  }
  if (any(failed)) {
    message <- c(message, sprintf(paste0(
      "for k = %s the in-control %s cannot be brought to the target %s (%s); ",
      "these allowances are never chosen"),
      fmtK(history$k[failed]), goal$what, goal$target,
      paste(reasons, collapse = "; ")))
  }
  early <- history$reached & is.na(history$arl1)
  if (any(early)) {
    message <- c(message, sprintf(paste0(
      "for k = %s every out-of-control run signalled before the change ",
      "point tau = %d, so arl1 is not estimated there; choose a smaller ",
      "'tau' or a larger 'arl0'"), fmtK(history$k[early]), tau))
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
      fmtK(history$k[which(history$capped1 > 0L)]), .runCap))
  }
  if (!interrupted && length(kValues) > 1L &&
      (best == 1L || best == length(kValues))) {
    message <- c(message, sprintf(paste0(
      "the least arl1 lies at the %s end of the grid, k = %s: the best ",
      "allowance may lie beyond it; extend 'kValues'"),
      if (best == 1L) "lower" else "upper", format(history$k[best], digits = 4)))
  }
  # One warning per finding, rather than one run-on sentence.
  for (m in message) warning(m, call. = FALSE)
  message <- if (length(message) > 0L) paste(message, collapse = "\n") else
    NA_character_

  structure(list(
    k = history$k[best], h = history$h[best], arl0 = history$arl0[best],
    arl1 = history$arl1[best], SE1 = history$SE1[best],
    history = history[, names(history) != "nObs"],
    searches = searches, target = if (is.null(within)) arl0 else NA_real_,
    within = within, alpha = alpha, p0 = p0, p1 = p1, nRep = nRep,
    tau = tau, n = n, message = message, interrupted = interrupted,
    nObs = sum(history$nObs)),
    class = "dorvikKSearch")
}
