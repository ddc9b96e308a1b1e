# chartGuarantee(): what a chart already in use guarantees. Given its limit
# h, its allowance k and the reference its p0 was estimated from, a lower
# confidence bound for its true in-control ARL (and a two-sided interval),
# and with `within` an upper bound for its true P(RL <= within).
#
# The bootstrap of the adjusted design (R/hSearch-boot.R), at the fixed
# limit: with the estimate p^ standing in for the truth, each replicate
# draws a reference from p^ and estimates it by the user's rule, giving a
# chart p*; at h, the ARL that chart shows when the data follow p^ (its
# "true" ARL) and when they follow p* (what its user would compute), both
# from the same random numbers. Their ratio is the replicate's plug-in
# optimism; the chart's plug-in ARL at the estimate over the ratio's
# quantiles bounds its true ARL. As in the design, only the first nFit
# references are simulated, log ratio is fitted as a quadratic in the
# estimate (.bootTerms()) and the quantiles are those of the fitted values
# of all nBoot references plus the residuals (.bootQuantile()). P(RL <= m)
# is bounded in the scale of an ARL, m / -log(1 - P), the same way.

chartGuarantee <- function(h, k, reference, coverage = 0.9, within = NULL,
                           nRep = 10000, nBoot = 1000, nRepBoot = 300,
                           nFit = NULL, pseudo = 0, n = 1,
                           progress = dorvikProgress()) {
  h <- checkNumber(h, "h", lower = 0)
  k <- checkNumber(k, "k", lower = 0)
  if (missing(reference)) .refuse("reference", "be given", NULL)
  est <- .reference(reference, pseudo = pseudo)
  n <- checkWhole(n, "n", lower = 1)
  checkAllowance(k, est$p0, "k", n = n)
  nRep <- checkWhole(nRep, "nRep", lower = 100, upper = .Machine$integer.max)
  if (!is.null(within)) {
    within <- checkWhole(within, "within", lower = 1, upper = .runCap - 2L)
  }
  b <- .bootFitSize(.bootSetup(coverage, nBoot, nRepBoot, nFit), length(est$p0))
  # Each tail of the two-sided interval needs 5 replicates beyond it too.
  least <- ceiling(10 / (1 - b$coverage) - 1e-9)
  if (b$nBoot < least) {
    stop(sprintf(paste0(
      "'nBoot' must be at least %d for coverage = %s (at least 5 replicates ",
      "beyond each end of the two-sided interval); got %d"),
      least, format(b$coverage), b$nBoot), call. = FALSE)
  }
  progress <- checkFlag(progress, "progress")

  s <- list(k = k, p0 = est$p0, n = n)
  drawn <- .bootCounts(s, est, b$nBoot)
  charts <- .estimate(drawn$counts, est$pseudo)
  streams <- .bootStreams(nRep, NULL)
  bar <- .searchBar(progress, 1, steps = 1L + b$nFit)
  on.exit(bar$close(), add = TRUE)

  streams$start()
  plug <- .guaranteeRuns(k, est$p0, est$p0, h, nRep, n, within)
  if (!is.null(bar$update)) bar$update(1, 1L)
  boot <- do.call(rbind, lapply(seq_len(b$nFit), function(i) {
    row <- .guaranteeReplicate(s, charts[, i], h, b$nRepBoot, within, streams$start)
    if (!is.null(bar$update)) bar$update(1, 1L + i)
    row
  }))
  terms <- .bootTerms(charts, est$p0)
  levels <- c(lower = (1 - b$coverage) / 2, bound = b$coverage,
              upper = (1 + b$coverage) / 2)
  quant <- function(frame) {
    lapply(levels, function(l) .bootQuantile(frame, terms, l))
  }
  qa <- quant(boot[c("ratio", "SE", "arl0", "SEOwn", "arlOwn")])
  ra <- vapply(qa, `[[`, 0, "ratio")
  arl <- c(estimate = plug$ARL, bound = plug$ARL / ra[["bound"]],
           lower = plug$ARL / ra[["upper"]], upper = plug$ARL / ra[["lower"]])
  alarm <- NULL
  qp <- NULL
  if (!is.null(within)) {
    frame <- data.frame(ratio = boot$ratioP, SE = boot$SEP, arl0 = boot$eqP,
                        SEOwn = boot$SEPOwn, arlOwn = boot$eqPOwn)
    qp <- quant(frame)
    rp <- vapply(qp, `[[`, 0, "ratio")
    lp <- log1p(-plug$P)
    # true m / -log(1 - P) >= plug-in's over the ratio: P <= 1 - (1 - P^)^ratio
    alarm <- c(estimate = plug$P, bound = -expm1(rp[["bound"]] * lp),
               lower = -expm1(rp[["lower"]] * lp), upper = -expm1(rp[["upper"]] * lp))
  }

  notes <- character(0)
  capped <- sum(boot$capped > 0L)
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
      "Carlo noise), taken as noise in the quantiles; a larger 'nFit' checks it"),
      format(100 * misfit, digits = 2)))
  }
  for (note in notes) warning(note, call. = FALSE)

  structure(list(
    h = h, k = k, p0 = est$p0, m = est$m, counts = est$counts,
    pseudo = est$pseudo, n = n, coverage = b$coverage, within = within,
    arl0 = arl, SE = plug$SE, falseAlarm = alarm, SEFalseAlarm = plug$SEP,
    ratio = ra, ratioFalseAlarm = if (!is.null(qp)) vapply(qp, `[[`, 0, "ratio"),
    nRep = nRep, nBoot = b$nBoot, nFit = b$nFit, nRepBoot = b$nRepBoot,
    boot = boot, fit = qa$bound$fit, fitFalseAlarm = if (!is.null(qp)) qp$bound$fit,
    emptyBoot = sum(colSums(drawn$counts == 0) > 0), redrawnBoot = drawn$redrawn,
    nObs = plug$nObs + sum(boot$nObs), messages = notes),
    class = "dorvikGuarantee")
}

# A set of runs of the chart `chart` on data from `law` at the limit h:
# ARL and SE, the runs that reached the cap, and with `within` P(RL <=
# within) and its SE from the same runs.
.guaranteeRuns <- function(k, chart, law, h, nRep, n, within) {
  runs <- .runs(k, chart, law, 0L, nRep, size = n)
  runs$continue(h)
  at <- runs$at(h)
  out <- list(ARL = at$ARL, SE = at$SE, capped = at$capped, nObs = runs$nObs())
  if (!is.null(within)) {
    P <- .guaranteeClamp(.alarmHits(.curvePaths(runs$records(), nRep), within, h) / nRep, nRep)
    out$P <- P
    out$SEP <- sqrt(P * (1 - P) / nRep)
  }
  out
}

.guaranteeClamp <- function(P, N) min(max(P, 0.5 / N), 1 - 0.5 / N)

# One replicate at the limit h, the chart at `chart`: its ARL when the data
# follow the estimate s$p0 (arl0, SE) and when they follow its own
# estimate (arlOwn, SEOwn), from the same random numbers (start() puts the
# generator there), and ratio = arlOwn / arl0. With `within`, the same for
# P(RL <= within) in the scale of an ARL (eqP, eqPOwn, ratioP), from
# .bootAlarmRuns times as many runs, each stopped after `within` time points.
.guaranteeReplicate <- function(s, chart, h, nRep, within, start) {
  start()
  true <- .guaranteeRuns(s$k, chart, s$p0, h, nRep, s$n, NULL)
  start()
  own <- .guaranteeRuns(s$k, chart, chart, h, nRep, s$n, NULL)
  row <- data.frame(arl0 = true$ARL, SE = true$SE, arlOwn = own$ARL,
                    SEOwn = own$SE, ratio = own$ARL / true$ARL,
                    capped = true$capped + own$capped,
                    nObs = true$nObs + own$nObs)
  if (!is.null(within)) {
    N <- .bootAlarmRuns * nRep
    hits <- function(law) {
      start()
      runs <- .runs(s$k, chart, law, 0L, N, size = s$n, maxRL = within + 1L)
      runs$continue(h)
      list(P = .guaranteeClamp(.alarmHits(.curvePaths(runs$records(), N), within, h) / N, N),
           nObs = runs$nObs())
    }
    pt <- hits(s$p0)
    po <- hits(chart)
    eq <- function(P) within / -log1p(-P)
    se <- function(P) eq(P) * sqrt(P / ((1 - P) * N)) / -log1p(-P)
    row$eqP <- eq(pt$P)
    row$SEP <- se(pt$P)
    row$eqPOwn <- eq(po$P)
    row$SEPOwn <- se(po$P)
    row$ratioP <- log1p(-pt$P) / log1p(-po$P)
    row$nObs <- row$nObs + pt$nObs + po$nObs
  }
  row
}
