# Rare categories in a reference. A category seen a few times only is known
# only roughly, and the chart hinges on it: one observation of it from rest
# moves the statistic to (1 - p) / p - k for its estimated share p, far past
# most limits, so the chart signals at about each such observation, and its
# true in-control ARL is about one over the category's true share, which
# may be several times the estimate. The bootstrap of the adjusted design
# draws its references from the estimate, where the category is as rare as
# it was estimated, and cannot see this. Here: the note that says so at
# design time, and the design whose replicates draw p0 from its posterior
# given the counts (hSearch(replicates = "posterior")).

# Counts at or below which a category is rare.
.rareCounts <- 3

# The upper confidence level of a rare category's share in the note.
.rareLevel <- 0.9

# The note on the rare categories of a reference (est: from .reference())
# for a chart with allowance k and limit h, n observations per time point:
# character(0) when no category has .rareCounts counts or fewer. posterior:
# the design drew its replicates from the posterior; remedy: name that
# design (hSearch()).
.rareNote <- function(est, k, h, n = 1L, posterior = FALSE, remedy = TRUE) {
  few <- which(est$counts <= .rareCounts)
  if (!length(few)) return(character(0))
  cats <- names(est$counts)
  if (is.null(cats)) cats <- as.character(seq_along(est$counts))
  x <- est$counts[few]
  # The exact (Clopper-Pearson) upper bound of each share.
  up <- stats::qbeta(.rareLevel, x + 1, est$m - x)
  lv <- .stepLevels(est$p0, k, n)[few]
  each <- vapply(seq_along(few), function(i) {
    signals <- is.finite(h) && isTRUE(lv[i] > h)
    sprintf(paste0("%s has %s of the m = %s reference observations (p0 estimated ",
                   "at %s; its true share may be up to %s at %s%%)%s"),
            dQuote(cats[few[i]], FALSE), format(x[i]), format(est$m),
            format(est$p0[few[i]], digits = 3), format(up[i], digits = 3),
            format(100 * .rareLevel),
            if (signals) {
              sprintf(paste0(", and one observation of it from rest takes the ",
                             "statistic to %s, past h = %s: the chart signals at ",
                             "about each one, so at that share its in-control ARL ",
                             "is at most about %s"),
                      format(lv[i], digits = 4), format(h, digits = 5),
                      format(1 / up[i], digits = 3))
            } else "")
  }, "")
  sprintf(paste0("rare %s in the reference: %s. Every guarantee from an estimate of ",
                 "p0 is fragile here%s"),
          if (length(few) == 1L) "category" else "categories",
          paste(each, collapse = "; "),
          if (posterior) {
            ": the replicates were drawn from the posterior of p0 given the counts, which allows for it"
          } else {
            paste0(": the bootstrap's references, drawn from the estimate, rarely ",
                   "hold such a category more often than the reference did and ",
                   "cannot see how far the true ARL0 may fall",
                   if (remedy) paste0("; replicates = \"posterior\" draws them from ",
                                      "the posterior of p0 given the counts instead") else "")
          })
}

# A design from a reference with its note on rare categories (in its
# messages, warned with the others).
.withRare <- function(res, s, est, posterior = FALSE) {
  note <- .rareNote(est, s$k, res$h, s$n, posterior)
  if (length(note)) res$messages <- c(res$messages, note)
  res
}

# The posterior design. With a Dirichlet prior of .posteriorPrior in every
# category, p0 given the reference's counts x is Dirichlet(x + 1); at 0
# counts the share's upper quantiles are then those of the exact binomial
# bound. Each replicate is a draw p~ of that posterior standing for the
# truth: the chart in use (the estimate p^) runs on data from p~, and its
# limit h~ for the target there (a climb of nRepBoot runs) is the limit
# the chart needs if p~ were true. The true ARL grows with h, so the
# chart's true in-control ARL is at least the target with posterior
# probability `coverage` at the coverage quantile of h~: that is the
# limit. It needs no fit and no ratio: where p0 is uncertain in a rare
# category, the draws put it at shares that the counts do not rule out,
# and where the ARL has a step the draws' limits fall on either side of it
# as the truth would. nDraw draws: nFit where given, else
# min(nBoot, .posteriorDraws).
.posteriorPrior <- 1
.posteriorDraws <- 200L

.posteriorSearch <- function(s, est, b, bar = NULL) {
  if (!is.null(s$within)) {
    stop(paste0("replicates = \"posterior\" takes an 'arl0' target only, not ",
                "'within' and 'alpha'"), call. = FALSE)
  }
  nDraw <- if (is.null(b$nFit)) as.integer(min(b$nBoot, .posteriorDraws)) else b$nFit
  laws <- .posteriorLaws(est$counts, nDraw)
  streams <- .bootStreams(s$nRep, NULL)
  update <- if (is.null(bar)) NULL else bar$update

  state <- new.env(parent = emptyenv())
  streams$start()
  plug <- .hSearchRun(s, seeds = NULL, state = state, onLevel = update)
  sb <- s
  sb$nRep <- b$nRepBoot
  sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
  sb$capTol <- 1
  rows <- do.call(rbind, lapply(seq_len(nDraw), function(i) {
    sc <- sb
    sc$law <- laws[, i]
    streams$start()
    r <- tryCatch(.hSearchRun(sc), dorvikUnreachable = function(e) e)
    row <- if (inherits(r, "dorvikUnreachable")) {
      data.frame(h = if (isTRUE(r$atStart)) s$Lh else Inf, arl0 = NA_real_,
                 SE = NA_real_, reached = isTRUE(r$atStart), capped = 0L,
                 nObs = NA_real_)
    } else {
      data.frame(h = r$h, arl0 = r$arl0, SE = r$SE, reached = TRUE,
                 capped = r$curve$capped[.pieceAt(r$curve, r$h)], nObs = r$nObs)
    }
    if (!is.null(update)) update(s$arl0, 1L + i)
    row
  }))
  h <- sort(rows$h)[ceiling(b$coverage * nDraw - 1e-9)]
  failed <- sum(!is.finite(rows$h))
  if (!is.finite(h)) {
    .unreachable(sprintf(paste0(
      "the target arl0 = %s cannot be guaranteed with coverage %s: in %d of ",
      "%d draws of p0 from its posterior the chart cannot reach it (the ARL ",
      "stays below the target up to the highest h); choose a smaller 'arl0', ",
      "a larger 'Uh' or 'maxProbes', or a longer reference"),
      format(s$arl0), format(b$coverage), failed, nDraw))
  }
  runs <- state$runs
  top <- max(h, plug$curve$hMax)
  runs$continue(top)
  curve <- .newCurve(runs$curve(), runs, s$k, s$p0, s$p0, top, s$n)
  j <- .pieceAt(curve, h)
  pr <- .curveAt(curve, h)
  history <- rbind(plug$history,
                   data.frame(h = h, arl0 = pr$ARL, SE = pr$SE, capped = pr$capped))
  # Each draw's limit read on the curve at the estimate: the in-control ARL
  # there that the draw needs, over the target (NA beyond the curve).
  ratio <- rep(NA_real_, nDraw)
  inside <- is.finite(rows$h) & rows$h < curve$hEnd
  ratio[inside] <- curve$ARL[.pieceAt(curve, rows$h[inside])] / s$arl0
  ratio[is.infinite(rows$h)] <- Inf
  notes <- character(0)
  if (failed > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d draws of p0 from its posterior the target cannot be reached; ",
      "they count as needing a limit above every other"), failed, nDraw))
  }
  capped <- sum(rows$capped > 0L)
  if (capped > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d posterior draws some runs reached the cap of %d ",
      "observations: their limits are high (conservative)"), capped, nDraw, .runCap))
  }
  fit <- list(rank = NA_integer_, R2 = NA_real_, residualSD = NA_real_,
              noiseSD = NA_real_, coefficients = NULL, misfit = NA_real_,
              lower = NA_real_, median = NA_real_, fitted = NULL)
  res <- plug
  res[c("h", "arl0", "SE", "Lh", "Uh", "history", "nProbes", "nObs",
        "curve")] <- list(
    h, curve$ARL[j], curve$SE[j], max(curve$h[j], s$Lh), curve$upper[j],
    history, nrow(history), curve$nObs + sum(rows$nObs, na.rm = TRUE), curve)
  res$messages <- notes
  res$p0 <- est$p0
  res <- .adjustedNew(
    res, plug, b, est,
    data.frame(h = rows$h, arl0 = rows$arl0, SE = rows$SE,
               arlOwn = NA_real_, SEOwn = NA_real_, ratio = ratio,
               reached = rows$reached, capped = rows$capped, empty = FALSE),
    fit, curve$ARL[j] / s$arl0, 0L, 0L,
    extra = list(nBoot = nDraw, nFit = nDraw))
  res <- .newResult("dorvikPosteriorSearch", c(unclass(res), list(
    replicates = "posterior", prior = .posteriorPrior, laws = laws)),
    on = class(res))
  .withRare(res, s, est, posterior = TRUE)
}

# nDraw draws of p0 from its posterior given the counts (d x nDraw, rows
# named by category): Dirichlet(counts + .posteriorPrior), as normalised
# gamma variates.
.posteriorLaws <- function(counts, nDraw) {
  a <- as.numeric(counts) + .posteriorPrior
  g <- matrix(stats::rgamma(length(a) * nDraw, shape = rep(a, nDraw)), length(a))
  laws <- sweep(g, 2L, colSums(g), "/")
  rownames(laws) <- names(counts)
  laws
}

# The argument `replicates` of hSearch(reference = ), checked.
.checkReplicates <- function(replicates) {
  ok <- c("bootstrap", "posterior")
  if (!(is.character(replicates) && length(replicates) == 1L && replicates %in% ok)) {
    stop(sprintf("'replicates' must be %s or %s; got %s", dQuote(ok[1L], FALSE),
                 dQuote(ok[2L], FALSE), paste(format(replicates), collapse = " ")),
         call. = FALSE)
  }
  replicates
}
