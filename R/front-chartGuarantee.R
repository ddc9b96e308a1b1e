# chartGuarantee(): what a chart already in use guarantees. Given its limit
# h, its allowance k and the reference its p0 was estimated from, a lower
# confidence bound for its true in-control ARL (and a two-sided interval),
# and with `within` an upper bound for its true P(RL <= within).
#
# The bootstrap of the adjusted design (R/design-boot.R), turned around:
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
# the interval. The ratio depends on the target, so the bound solves
# T = A^ / q(T), from the replicates at A^ and at the first bound
# (.guaranteeSolve()). P(RL <= m) is bounded the same way by the
# false-alarm design's replicates, in the scale of an ARL.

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
  bar <- .searchBar(progress, 1, steps = 1L + 2L * b$nFit * (1L + !is.null(within)))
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
  simulated <- 0
  replicate <- function(sb, from) {
    sb$nRep <- b$nRepBoot
    sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
    sb$capTol <- 1
    rows <- do.call(rbind, lapply(seq_len(b$nFit), function(i) {
      row <- .bootReplicate(sb, charts[, i], streams$start)
      if (!is.null(bar$update)) bar$update(1, from + i)
      row
    }))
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
  # T at the level (1 - coverage) / 2 of the ratio is the interval's upper end.
  arl <- c(estimate = plug$ARL, bound = sol$T[["bound"]], lower = sol$T[["upper"]],
           upper = sol$T[["lower"]])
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
    toP <- function(T) -expm1(-within / T)
    alarm <- c(estimate = plug$P, bound = toP(solP$T[["bound"]]),
               lower = toP(solP$T[["lower"]]), upper = toP(solP$T[["upper"]]))
  }
  qa <- list(bound = list(fit = sol$fit))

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
    ratio = plug$ARL / sol$T, ratioFalseAlarm = if (!is.null(solP)) solP$A / solP$T,
    targets = sol$targets, targetsFalseAlarm = if (!is.null(solP)) solP$targets,
    nRep = nRep, nBoot = b$nBoot, nFit = b$nFit, nRepBoot = b$nRepBoot,
    boot = boot, bootFalseAlarm = bootP, fit = qa$bound$fit, fitFalseAlarm = if (!is.null(solP)) solP$fit,
    emptyBoot = sum(colSums(drawn$counts == 0) > 0), redrawnBoot = drawn$redrawn,
    nObs = plug$nObs + simulated, messages = notes),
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
    P <- .guaranteeClamp(.alarmHits(runs$paths(), within, h) / nRep, nRep)
    out$P <- P
    out$SEP <- sqrt(P * (1 - P) / nRep)
  }
  out
}

.guaranteeClamp <- function(P, N) min(max(P, 0.5 / N), 1 - 0.5 / N)

# The bound T = A / q(T) of a chart whose value at the estimate is A (in
# the scale of an ARL), q(T) the ratio's quantiles for the target T, from
# at most two sets of replicates: at A, and at the bound T1 = A / q(A)
# that the first gives. The ratio grows with the target, so T1 is low and
# A / q(T1) high; log q is taken as linear in log T through both sets and
# the bound solved on that line, the interval's ends likewise, each kept
# between the readings of the two sets. setupAt(T): the design's settings
# for the target T; simulate(s, from): the replicates' ratio quantiles and
# fit; usable(T): whether a second set at T is worth simulating.
.guaranteeSolve <- function(setupAt, A, simulate, from, nFit, usable = function(T) TRUE) {
  q0 <- simulate(setupAt(A), from)
  T1 <- A / q0$ratio[["bound"]]
  out <- list(T = A / q0$ratio, fit = q0$fit, targets = A, A = A)
  if (!(is.finite(T1) && T1 > 1 + 1e-9 && abs(log(T1 / A)) > 0.01 && usable(T1))) {
    out$T <- pmax(out$T, 1)
    out$boot <- attr(q0, "boot")
    return(out)
  }
  q1 <- simulate(setupAt(T1), from + nFit)
  out$targets <- c(A, T1)
  out$fit <- q1$fit
  lq0 <- log(q0$ratio)
  lq1 <- log(q1$ratio)
  b <- (lq1 - lq0) / (log(T1) - log(A))
  a <- lq0 - b * log(A)
  T <- ifelse(is.finite(a + b) & 1 + b > 0.1, exp((log(A) - a) / (1 + b)), A / q1$ratio)
  names(T) <- names(q0$ratio)
  # Between the two sets' own readings.
  r0 <- A / q0$ratio
  r1 <- A / q1$ratio
  T <- pmin(pmax(T, pmin(r0, r1), na.rm = TRUE), pmax(r0, r1), na.rm = TRUE)
  out$T <- pmax(T, 1)
  out$boot <- attr(q1, "boot")
  out
}
