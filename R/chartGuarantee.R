# chartGuarantee(): what a chart already in use guarantees. Given its limit
# h, its allowance k and the reference its p0 was estimated from, a lower
# confidence bound for its true in-control ARL (and a two-sided interval),
# and with `within` an upper bound for its true P(RL <= within).
#
# The bootstrap of the adjusted design (R/hSearch-boot.R), turned around:
# the target is the chart's own in-control ARL at the estimate, A^ (nRep
# runs, chart and data at the estimate p^). With p^ standing in for the
# truth, each replicate draws a reference from p^ and estimates it by the
# user's rule, giving a chart p*; .bootReplicate() finds its limit for A^
# when the data follow p^ and the ARL it shows there when they follow p*,
# over A^ its ratio. As in the design, only the first nFit references are
# simulated, log ratio is fitted as a quadratic in the estimate
# (.bootTerms()) and the quantiles are those of the fitted values of all
# nBoot references plus the residuals (.bootQuantile()). The design with
# target T raises the ARL at the estimate to T times the ratio's coverage
# quantile; so the chart, with A^ there, guarantees A^ over that quantile
# (the lower bound), and A^ over the quantiles at (1 -+ coverage) / 2 make
# the interval. The ratio grows with the target, and the bound is below
# A^: read at A^, the ratio errs on the safe side. P(RL <= m) is bounded
# the same way by the false-alarm design's replicates at alpha = P^.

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
  bar <- .searchBar(progress, 1, steps = 1L + b$nFit * (1L + !is.null(within)))
  on.exit(bar$close(), add = TRUE)

  streams$start()
  plug <- .guaranteeRuns(k, est$p0, est$p0, h, nRep, n, within)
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
  replicate <- function(sb, from) {
    sb$nRep <- b$nRepBoot
    sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
    sb$capTol <- 1
    do.call(rbind, lapply(seq_len(b$nFit), function(i) {
      row <- .bootReplicate(sb, charts[, i], streams$start)
      if (!is.null(bar$update)) bar$update(1, from + i)
      row
    }))
  }
  quant <- function(frame) lapply(levels, function(l) .bootQuantile(frame, terms, l))
  boot <- replicate(.hSearchSetup(k, est$p0, arl0 = plug$ARL, n = n), 1L)
  qa <- quant(boot)
  ra <- vapply(qa, `[[`, 0, "ratio")
  arl <- c(estimate = plug$ARL, bound = plug$ARL / ra[["bound"]],
           lower = plug$ARL / ra[["upper"]], upper = plug$ARL / ra[["lower"]])
  alarm <- NULL
  qp <- NULL
  bootP <- NULL
  if (!is.null(within)) {
    bootP <- replicate(.hSearchSetup(k, est$p0, n = n, within = within, alpha = plug$P,
                                     arl0Given = FALSE), 1L + b$nFit)
    qp <- quant(bootP)
    rp <- vapply(qp, `[[`, 0, "ratio")
    lp <- log1p(-plug$P)
    # The design's adjusted probability inverted: the chart guarantees
    # alpha where 1 - (1 - alpha)^(1 / ratio) is its P at the estimate.
    alarm <- c(estimate = plug$P, bound = -expm1(rp[["bound"]] * lp),
               lower = -expm1(rp[["lower"]] * lp), upper = -expm1(rp[["upper"]] * lp))
  }

  notes <- character(0)
  capped <- sum(boot$capped > 0L | if (is.null(bootP)) FALSE else bootP$capped > 0L)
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
    boot = boot, bootFalseAlarm = bootP, fit = qa$bound$fit, fitFalseAlarm = if (!is.null(qp)) qp$bound$fit,
    emptyBoot = sum(colSums(drawn$counts == 0) > 0), redrawnBoot = drawn$redrawn,
    nObs = plug$nObs + sum(boot$nObs, bootP$nObs, na.rm = TRUE), messages = notes),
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
