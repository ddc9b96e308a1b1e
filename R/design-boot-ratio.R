# The adjusted designs' bootstrap, its parts that the adjusted search, the
# guarantee of a chart in use, the design on posterior draws and the check
# of a limit below a step share: its settings, the references drawn from
# the estimate, one replicate and its streams, and the fit of the
# replicates' log ratios whose coverage quantile each of them reads.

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
  if (identical(s$method, "cycles") && .bootCycles(s)) return(.replicateCycles(s, chart, s$p0, chart, start))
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
  .replicateOwn(s, r, chart)
}

# A replicate's row on whole runs: its search r (limit r$h for the target)
# and its own ARL there, chart and data `own`, nRep runs.
.replicateOwn <- function(s, r, own) {
  runs <- .runs(s$k, own, own, 0L, s$nRep, size = s$n,
                maxRL = if (is.null(s$ownCap)) .runCap else s$ownCap)
  runs$continue(r$h)
  at <- runs$at(r$h)
  data.frame(h = r$h, arl0 = r$arl0, SE = r$SE, arlOwn = at$ARL,
             SEOwn = at$SE, ratio = at$ARL / s$arl0, reached = TRUE,
             capped = at$capped, nObs = r$nObs + runs$nObs())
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

# A false-alarm replicate's own runs, per run of its search (see
# .bootReplicate()).
.bootAlarmRuns <- 4L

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

# One replicate on the cycles (see .bootReplicate()): the chart `chart`
# judged against data from `law`, its limit for the target, then its own
# ARL at that limit, chart and data `own`.
.replicateCycles <- function(s, chart, law, own, start) {
  sc <- s
  sc$p0 <- chart
  sc$law <- law
  start()
  r <- tryCatch(.hSearchCycles(sc), dorvikUnreachable = function(e) e)
  if (inherits(r, "dorvikUnreachable")) return(.bootUnreached(r, s))
  start()
  at <- .arlCycles(r$h, sc$k, own, own, sc$n, relSE = 1 / sqrt(sc$nRep),
                   ladder = r$curve$cycles$levels)
  data.frame(h = r$h, arl0 = r$arl0, SE = r$SE, arlOwn = at$ARL,
             SEOwn = at$SE, ratio = at$ARL / s$arl0, reached = TRUE,
             capped = 0L, nObs = r$nObs + at$nObs)
}

# One replicate of the design from a risk model on the cycles (see
# .riskReplicate()): the chart judges against the refit's profiles Pb, the
# data follow the fit's P row by row; then its own ARL, chart and data Pb.
.riskReplicateCycles <- function(s, Pb, P, weights, start) {
  judged <- .caseMix(Pb, P, weights)
  .replicateCycles(s, judged$p0, judged$p1, .caseMix(Pb, NULL, weights)$p0,
                   start)
}

# A replicate of a design on the cycles: on the cycles too where nRepBoot
# whole runs at the target would cost more than .cyclesBootRuns time
# points; below, whole runs are cheaper (a replicate's precision is loose),
# with caps that rise with the target (.capFor()): the search's at 20
# times it, the chart's own runs' at 100 times it, so that no replicate's
# ratio is cut short where it matters.
.bootCycles <- function(s) s$arl0 * s$nRep >= .cyclesBootRuns
.cyclesBootRuns <- 3e6

# The replicates' settings of a design on the cycles (s, the bootstrap b).
.bootOnCycles <- function(s, b) {
  sb <- s
  sb$nRep <- b$nRepBoot
  sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
  if (!.bootCycles(sb)) {
    sb$maxRL <- .capFor(s$arl0)
    sb$ownCap <- .capFor(100 * s$arl0)
    sb$capTol <- 1
  }
  sb
}

# An adjusted design's result: the search res (its h the adjusted limit)
# with the plug-in search plug beside it, the bootstrap's settings b, the
# estimate est, the replicates' rows boot and their fit, the references
# found empty and drawn again; extra: the fields of one kind of design (a
# false-alarm design's adjusted alpha, the posterior design's draws).
.adjustedNew <- function(res, plug, b, est, boot, fit, ratio, empty, redrawn,
                         extra = list(), on = class(res)) {
  fields <- list(
    hPlugin = plug$h, arl0Plugin = plug$arl0, SEPlugin = plug$SE,
    ratio = ratio, coverage = b$coverage, nBoot = b$nBoot, nFit = b$nFit,
    nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo,
    boot = boot[c("h", "arl0", "SE", "arlOwn", "SEOwn", "ratio", "reached",
                  "capped", "empty")],
    fit = fit, emptyBoot = empty, redrawnBoot = redrawn,
    messagesPlugin = plug$messages)
  fields[names(extra)] <- extra
  .newResult("dorvikAdjustedSearch", c(unclass(res), fields), on = on)
}
