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
# and for the noise). See .bootQuantile().

# The bootstrap's settings, checked (nFit NULL: chosen by .bootFitSize()).
.bootSetup <- function(coverage, nBoot, nRepBoot, nFit = NULL) {
  coverage <- .checkNumber(coverage, "coverage", lower = 0, upper = 1,
                          lowerInclusive = FALSE, upperInclusive = FALSE)
  # The coverage quantile needs replicates beyond it to be more than an
  # extreme value: at least 5 above it, and 50 replicates in all.
  least <- max(50, ceiling(5 / (1 - coverage) - 1e-9))
  nBoot <- .checkWhole(nBoot, "nBoot", lower = 1, upper = 1e6)
  if (nBoot < least) {
    stop(sprintf(paste0(
      "'nBoot' must be at least %d for coverage = %s (at least 5 ",
      "replicates above the coverage quantile, and 50 in all); got %d"),
      least, format(coverage), nBoot), call. = FALSE)
  }
  nRepBoot <- .checkWhole(nRepBoot, "nRepBoot", lower = 100,
                         upper = .Machine$integer.max)
  if (!is.null(nFit)) {
    nFit <- .checkWhole(nFit, "nFit", lower = 20, upper = 1e6)
    if (nFit > nBoot) {
      stop(sprintf(paste0(
        "'nFit' must be at most 'nBoot' = %d (the replicates simulated are ",
        "among the references drawn); got %d"), nBoot, nFit), call. = FALSE)
    }
  }
  list(coverage = coverage, nBoot = nBoot, nRepBoot = nRepBoot, nFit = nFit)
}

# The replicates simulated for d categories: nFit as given, at least 10
# more than the fit's coefficients; by default three times as many
# coefficients, at least 50, at most nBoot.
.bootFitSize <- function(b, d) {
  p <- .bootTermCount(d)
  given <- !is.null(b$nFit)
  if (!given) b$nFit <- as.integer(min(b$nBoot, max(50, 3 * p)))
  if (b$nFit < p + 10) {
    stop(sprintf(paste0(
      "'%s' must be at least %d for d = %d categories (the %d coefficients ",
      "of the fit of the replicates' ratios, and 10 more); got %d"),
      if (given) "nFit" else "nBoot", p + 10, d, p,
      if (given) b$nFit else b$nBoot), call. = FALSE)
  }
  b
}

# The fit of the replicates' log ratios: a full quadratic in the d - 1
# coordinates of the estimate up to .bootFullMax categories; beyond, the
# linear terms and the squared distance only (the full quadratic's
# coefficients grow as d^2 / 2).
.bootFullMax <- 6L
.bootTermCount <- function(d) {
  if (d <= .bootFullMax) 1L + (d - 1L) + (d - 1L) * d / 2L else d + 1L
}

# The model's terms for charts (d x B, one estimate per column) around the
# estimate phat, a row per chart, without the intercept. The coordinates
# are the log ratios log(p*/p^) weighted by sqrt(p^) (about independent
# with variance 1/m each under the bootstrap) in the d - 1 directions
# orthogonal to sqrt(p^), where an estimate moves; the fit does not depend
# on how those directions are chosen.
.bootTerms <- function(charts, phat) {
  d <- length(phat)
  x <- log(charts / phat) * sqrt(phat)
  Q <- qr.Q(qr(cbind(sqrt(phat), diag(d))))[, -1L, drop = FALSE]
  z <- t(crossprod(Q, x))
  if (d > .bootFullMax) return(cbind(z, rowSums(z^2)))
  ij <- which(upper.tri(diag(d - 1L), diag = TRUE), arr.ind = TRUE)
  cbind(z, z[, ij[, 1L], drop = FALSE] * z[, ij[, 2L], drop = FALSE])
}

# The coverage quantile of the ratio from the simulated replicates (boot,
# the first rows of the references' terms) and the terms of all nBoot
# references. A replicate that cannot reach the target (ratio Inf) needs
# more than any other, one past it at the lowest h (ratio 0) nothing: the
# others' share of the quantile is what is left between them. log ratio is
# fitted on the others by least squares; the fitted values of all
# references, each plus every residual (scaled by sqrt(n / (n - rank)),
# the residual degrees of freedom), give the distribution whose quantile
# is taken (type 1). Returns list(ratio, fit): fit has the coefficients,
# R2, the residual SD, the replicates' Monte Carlo noise (from their own
# standard errors), the needed ratios' 10% and 50% points and the fitted
# ratio of every reference.
.bootQuantile <- function(boot, terms, coverage) {
  nFit <- nrow(boot)
  f0 <- mean(boot$ratio == 0)
  fInf <- mean(boot$ratio == Inf)
  ok <- is.finite(boot$ratio) & boot$ratio > 0
  level <- (coverage - f0) / (1 - f0 - fInf)
  fit <- list(rank = NA_integer_, R2 = NA_real_, residualSD = NA_real_,
              noiseSD = NA_real_, coefficients = NULL, misfit = NA_real_,
              lower = NA_real_, median = NA_real_, fitted = NULL)
  if (!(level < 1)) return(list(ratio = Inf, fit = fit))
  if (level <= 0) return(list(ratio = 0, fit = fit))
  X <- cbind(1, terms)
  y <- log(boot$ratio[ok])
  lf <- stats::lm.fit(X[seq_len(nFit)[ok], , drop = FALSE], y)
  n <- length(y)
  if (n - lf$rank < 2L) {
    # Too few replicates reach the target to fit: the order statistic of
    # the simulated ones.
    v <- sort(boot$ratio)
    return(list(ratio = v[ceiling(coverage * nFit - 1e-9)], fit = fit))
  }
  beta <- lf$coefficients
  beta[is.na(beta)] <- 0
  pred <- drop(X %*% beta)
  e <- lf$residuals * sqrt(n / (n - lf$rank))
  v <- sort(as.vector(outer(pred, e, "+")))
  at <- function(q) exp(v[max(1L, ceiling(q * length(v) - 1e-9))])
  noise <- sqrt(mean((boot$SE[ok] / boot$arl0[ok])^2 +
                       (boot$SEOwn[ok] / boot$arlOwn[ok])^2))
  res2 <- sum(lf$residuals^2) / (n - lf$rank)
  fit$fitted <- exp(pred)
  fit[c("rank", "R2", "residualSD", "noiseSD", "coefficients", "misfit",
        "lower", "median")] <- list(
    lf$rank, if (stats::var(y) > 0) 1 - sum(lf$residuals^2) / sum((y - mean(y))^2) else NA_real_,
    sqrt(res2), noise, beta,
    if (stats::var(y) > 0) max(0, res2 - noise^2) / stats::var(y) else 0,
    at(0.1), at(0.5))
  list(ratio = at(level), fit = fit)
}

# The share of the log ratios' variance beyond the fit and the noise above
# which the fit is said to miss (a warning).
.bootMisfitMax <- 0.1

# The bootstrap's references: nBoot samples of m observations from p (d x
# nBoot counts). A sample that gives no chart by the user's own rule (an
# empty category without a pseudo-count, or an estimate under which the
# allowance k never lets the chart signal) is drawn again, as the user
# would have had to collect another reference; redrawn counts how often.
.bootCounts <- function(s, est, nBoot) {
  counts <- stats::rmultinom(nBoot, est$m, s$p0)
  redrawn <- 0L
  for (round in 1:1000) {
    p <- .estimate(counts, est$pseudo)
    low <- apply(p, 2L, min)
    bad <- which(low <= 0 | s$k >= s$n * (1 - low) / low)
    if (length(bad) == 0L) return(list(counts = counts, redrawn = redrawn))
    redrawn <- redrawn + length(bad)
    counts[, bad] <- stats::rmultinom(length(bad), est$m, s$p0)
  }
  stop(sprintf(paste0(
    "the reference cannot be bootstrapped: almost every sample of m = %s ",
    "observations from the estimate has an empty category or gives a chart ",
    "that never signals; give 'pseudo' a count such as 0.5, or use a longer ",
    "reference"), format(est$m)), call. = FALSE)
}

# The adjusted design for a checked search s (at p0 = the estimate) and the
# estimate est (list(p0, counts, m, pseudo) as from .reference()). Draws the
# bootstrap's references first, then runs the plug-in search and every
# replicate simulated (the first b$nFit references) from one generator
# state.
.adjustedSearch <- function(s, est, b, cl = NULL, bar = NULL) {
  b <- .bootFitSize(b, length(s$p0))
  drawn <- .bootCounts(s, est, b$nBoot)
  charts <- .estimate(drawn$counts, est$pseudo)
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

# The row of a replicate whose search for h was unreachable (r, the
# condition): a target reached already at the lowest h needs no raise
# (ratio 0), one that cannot be reached every raise (Inf).
.bootUnreached <- function(r, s) {
  data.frame(h = if (isTRUE(r$atStart)) s$Lh else Inf,
             arl0 = NA_real_, SE = NA_real_, arlOwn = NA_real_,
             SEOwn = NA_real_, ratio = if (isTRUE(r$atStart)) 0 else Inf,
             reached = isTRUE(r$atStart), capped = 0L, nObs = NA_real_)
}

# The replicates as items of the executor (.tasks()): the first n columns
# of charts, one item each.
.columns <- function(charts, n = ncol(charts)) {
  lapply(seq_len(n), function(i) charts[, i])
}

# The worker operation of a replicate (see .tasks()): item its chart.
.bootItem <- function(item, start, s) .bootReplicate(s, item, start)

# One replicate, the chart at `chart`: its limit h for the target when the
# data follow the estimate s$p0 (arl0, SE: the ARL there), and the
# in-control ARL it shows there when
# the data follow its own estimate (arlOwn; ratio = arlOwn / target). A
# target that cannot be reached needs every ratio (Inf); one reached already
# at the lowest h, none (ratio 0). start() puts the generator where both
# sets of runs begin.
.bootReplicate <- function(s, chart, start) {
  sc <- s
  sc$p0 <- chart
  sc$law <- s$p0
  start()
  r <- tryCatch(.hSearchRun(sc), dorvikUnreachable = function(e) e)
  if (inherits(r, "dorvikUnreachable")) return(.bootUnreached(r, s))
  start()
  if (!is.null(s$within)) {
    # On a false alarm the chart's own runs need only their first `within`
    # time points: .bootAlarmRuns times as many runs, each stopped there.
    # The probabilities at h* in the scale of an ARL, the within / -log(1 -
    # P) of a geometric run length (SEs by the delta method), so that the
    # ratio is -log(1 - alpha) / -log(1 - P own).
    N <- .bootAlarmRuns * sc$nRep
    own <- .runs(sc$k, chart, chart, 0L, N, size = sc$n, maxRL = s$within + 1L)
    own$continue(r$h)
    P <- .alarmHits(own$paths(), s$within, r$h) / N
    P <- min(max(P, 0.5 / N), 1 - 0.5 / N)
    eq <- function(P) s$within / -log1p(-P)
    se <- function(P, n) eq(P) * sqrt(P / ((1 - P) * n)) / -log1p(-P)
    return(data.frame(h = r$h, arl0 = eq(r$falseAlarm),
                      SE = se(r$falseAlarm, sc$nRep), arlOwn = eq(P), SEOwn = se(P, N),
                      ratio = -log1p(-s$alpha) / -log1p(-P), reached = TRUE,
                      capped = 0L, nObs = r$nObs + own$nObs()))
  }
  own <- .runs(sc$k, chart, chart, 0L, sc$nRep, size = sc$n)
  own$continue(r$h)
  at <- own$at(r$h)
  data.frame(h = r$h, arl0 = r$arl0, SE = r$SE, arlOwn = at$ARL,
             SEOwn = at$SE, ratio = at$ARL / s$arl0, reached = TRUE,
             capped = at$capped, nObs = r$nObs + own$nObs())
}

# The common random numbers of the plug-in search and the replicates:
# serially the generator state now, restored before each set of runs
# (start()); on a cluster one set of chunk streams for the plug-in search
# and one stream for every replicate's runs.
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
  capped <- sum(boot$capped > 0L)
  if (capped > 0L) {
    notes <- c(notes, sprintf(paste0(
      "in %d of %d bootstrap replicates some runs reached the cap of %d ",
      "observations: their ratios are underestimated"), capped, nBoot, .runCap))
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
  .newResult("dorvikAdjustedSearch", c(unclass(res), list(
    hPlugin = plug$h, arl0Plugin = plug$arl0,
    SEPlugin = plug$SE, ratio = ratio, coverage = b$coverage, nBoot = b$nBoot,
    nFit = b$nFit, nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo,
    boot = boot[c("h", "arl0", "SE", "arlOwn", "SEOwn", "ratio", "reached",
                  "capped", "empty")],
    fit = q$fit, emptyBoot = empty, redrawnBoot = redrawn,
    messagesPlugin = plug$messages)), on = class(res))
}

# A false-alarm replicate's own runs, per run of its search (see
# .bootReplicate()).
.bootAlarmRuns <- 4L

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

# What checks a fit that misses: more replicates simulated (nFit), or,
# where every reference drawn is simulated already (nFit = nBoot), more of
# both; and more runs per replicate where their noise is what the fit sees.
.moreFitText <- function(b) {
  if (b$nFit < b$nBoot) {
    sprintf("a larger 'nFit' (now %d of the nBoot = %d references) checks it", b$nFit, b$nBoot)
  } else {
    sprintf("every reference drawn is simulated already (nFit = nBoot = %d): a larger 'nBoot' and 'nFit' check it", b$nBoot)
  }
}
