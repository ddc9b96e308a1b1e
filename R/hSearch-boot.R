# hSearch(reference = ): a limit for a chart whose p0 is estimated from a
# reference sample, adjusted so that the chart's true in-control ARL is at
# least the target with probability `coverage` over the reference sample.
#
# The chart is held at the estimate p^ (the chart a user will run); only the
# law of the data is drawn: nBoot references of m observations from p^,
# each estimated by the same rule as the user's (estimateP0()), give laws P*.
# For each, q(P*) is the limit at which the chart at p^ has in-control ARL
# arl0 when the data follow P* (one climb of nRepBoot runs, see hSearch.R).
# The adjusted limit is the coverage quantile of the q(P*), and never below
# the plug-in limit q(p^). Every climb starts from the same generator state
# (serially) or the same stream (on a cluster): the chart is the same, so the
# replicates differ only by their law and Monte Carlo noise does not widen
# the spread of their limits.

.hSearchAdjusted <- function(k, reference, arl0, nRep, Lh, Uh, tol, maxProbes,
                             n, cl, progress, coverage, nBoot, nRepBoot,
                             pseudo) {
  est <- .reference(reference, pseudo = pseudo)
  s <- .hSearchSetup(k = k, p0 = unname(est$p0), arl0 = arl0, nRep = nRep,
                     Lh = Lh, Uh = Uh, tol = tol, maxProbes = maxProbes, n = n)
  b <- .bootSetup(coverage, nBoot, nRepBoot)
  progress <- checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  bar <- .searchBar(progress, s$arl0, steps = 1L + b$nBoot)
  on.exit(bar$close(), add = TRUE)
  res <- .adjustedSearch(s, est, b, cl = cl, bar = bar)
  if (!is.na(res$message)) warning(res$message, call. = FALSE)
  res
}

# The bootstrap's settings, checked.
.bootSetup <- function(coverage, nBoot, nRepBoot) {
  coverage <- checkNumber(coverage, "coverage", lower = 0, upper = 1,
                          lowerInclusive = FALSE, upperInclusive = FALSE)
  # The coverage quantile needs replicates beyond it to be more than an
  # extreme value: at least 5 above it, and 50 replicates in all.
  least <- max(50, ceiling(5 / (1 - coverage) - 1e-9))
  nBoot <- checkWhole(nBoot, "nBoot", lower = 1, upper = 1e6)
  if (nBoot < least) {
    stop(sprintf(paste0(
      "'nBoot' must be at least %d for coverage = %s (at least 5 ",
      "replicates above the coverage quantile, and 50 in all); got %d"),
      least, format(coverage), nBoot), call. = FALSE)
  }
  nRepBoot <- checkWhole(nRepBoot, "nRepBoot", lower = 100,
                         upper = .Machine$integer.max)
  list(coverage = coverage, nBoot = nBoot, nRepBoot = nRepBoot)
}

# The adjusted design for a checked search s (at p0 = the estimate) and the
# estimate est (list(p0, counts, m, pseudo) as from .reference()). Draws the
# bootstrap's counts first, then runs the plug-in search and the replicates
# from one generator state.
.adjustedSearch <- function(s, est, b, cl = NULL, bar = NULL) {
  counts <- stats::rmultinom(b$nBoot, est$m, s$p0)
  laws <- .estimate(counts, est$pseudo)
  empty <- colSums(counts == 0) > 0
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
  boot <- if (is.null(cl)) {
    rows <- lapply(seq_len(b$nBoot), function(i) {
      streams$start()
      row <- .bootLimit(sb, laws[, i])
      if (!is.null(update)) update(s$arl0, 1L + i)
      row
    })
    do.call(rbind, rows)
  } else {
    .bootLimitsOnCluster(cl, sb, laws, streams$boot)
  }
  boot$empty <- empty

  .adjustedResult(plug, state$runs, s, est, b, boot, laws)
}

# The limit q(law) of one replicate: the chart at s$p0, the data from law.
# A replicate whose target cannot be reached needs a limit above every
# other (h = Inf), or none at all when the ARL is above the target already
# at the lowest h (h = Lh).
.bootLimit <- function(s, law) {
  s$law <- law
  r <- tryCatch(.hSearchRun(s), dorvikUnreachable = function(e) e)
  if (inherits(r, "dorvikUnreachable")) {
    return(data.frame(h = if (isTRUE(r$atStart)) s$Lh else Inf,
                      arl0 = NA_real_, SE = NA_real_, step = FALSE,
                      reached = isTRUE(r$atStart), nObs = NA_real_))
  }
  data.frame(h = r$h, arl0 = r$arl0, SE = r$SE,
             step = identical(r$status, "step"), reached = TRUE,
             nObs = r$nObs)
}

# The common random numbers of the plug-in search and the replicates:
# serially the generator state now, restored before each (start()); on a
# cluster one set of chunk streams for the plug-in search and one stream for
# every replicate.
.bootStreams <- function(nRep, cl) {
  if (!is.null(cl)) {
    nChunks <- length(.chunkSizes(nRep, .clusterChunk))
    seeds <- .chunkSeeds(nChunks + 1L)
    return(list(start = function() invisible(),
                plugin = seeds[seq_len(nChunks)], boot = seeds[[nChunks + 1L]]))
  }
  env <- globalenv()
  if (!exists(".Random.seed", envir = env, inherits = FALSE)) stats::runif(1L)
  seed <- get(".Random.seed", envir = env, inherits = FALSE)
  list(start = function() assign(".Random.seed", seed, envir = env),
       plugin = NULL, boot = NULL)
}

# The result: the plug-in search's fields, with h the adjusted limit and
# arl0 the ARL there at the estimate (the plug-in runs continued to it), and
# the bootstrap's own.
.adjustedResult <- function(plug, runs, s, est, b, boot, laws) {
  nBoot <- b$nBoot
  sorted <- sort(boot$h)
  hq <- sorted[ceiling(b$coverage * nBoot - 1e-9)]
  failed <- sum(!boot$reached)
  if (!is.finite(hq)) {
    stop(sprintf(paste0(
      "the target arl0 = %s cannot be guaranteed with coverage %s: in %d of ",
      "%d bootstrap replicates the chart cannot reach it (the ARL stays below ",
      "the target up to the highest h); choose a smaller 'arl0', a larger ",
      "'Uh' or 'maxProbes', or a longer reference"), format(s$arl0),
      format(b$coverage), failed, nBoot), call. = FALSE)
  }
  h <- max(hq, plug$h)
  top <- max(h, plug$curve$hMax)
  runs$continue(top)
  curve <- .newCurve(runs$curve(), runs, s$k, s$p0, s$p0, top, s$n)
  j <- .pieceAt(curve, h)
  pr <- predict.dorvikCurve(curve, h)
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
  res <- plug
  res[c("h", "arl0", "SE", "Lh", "Uh", "history", "nProbes", "nObs",
        "curve", "message")] <- list(
    h, curve$ARL[j], curve$SE[j], max(curve$h[j], s$Lh), curve$upper[j],
    history, nrow(history), curve$nObs + sum(boot$nObs, na.rm = TRUE), curve,
    if (length(notes)) paste(notes, collapse = "; ") else NA_character_)
  res$p0 <- est$p0
  structure(c(unclass(res), list(
    adjusted = TRUE, hPlugin = plug$h, arl0Plugin = plug$arl0,
    SEPlugin = plug$SE, coverage = b$coverage, nBoot = nBoot,
    nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo, boot = boot[c("h", "arl0", "SE", "step", "reached",
                                       "empty")],
    emptyBoot = sum(boot$empty), messagePlugin = plug$message)),
    class = class(res))
}
