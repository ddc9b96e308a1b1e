# referenceSize(): how large a reference sample must be. For a planning
# value of p0 and each reference size m it shows
# - the true in-control ARL of plug-in designs: nSamples references of m
#   observations drawn from p0, each estimated (estimateP0()), the limit
#   found at the estimate as if it were the truth (hSearch's climb), and the
#   chart's ARL with the data from p0, from a second set of runs at that
#   limit;
# - the same for adjusted designs: the bootstrap of hSearch(reference = )
#   for a reference that matches p0 exactly gives the ratio by which the
#   in-control ARL at the estimate must exceed the target; each sample's
#   runs are climbed on to its target times that ratio;
# - the price of the guarantee for the exact reference: the adjusted
#   limit's in-control ARL, and out-of-control ARL at p1, next to the
#   plug-in limit's.
# Help page: man/referenceSize.Rd; methods in R/methods-referenceSize.R.

referenceSize <- function(k, p0, m, arl0 = 370, p1 = NULL, nRep = 2000,
                          tau = 0, n = 1, nSamples = 100, coverage = 0.9,
                          nBoot = 200, nRepBoot = 1000, pseudo = 0,
                          method = c("auto", "runs", "cycles"), cl = NULL,
                          progress = dorvikProgress()) {
  if (missing(p0)) stop("'p0' is missing: give the planning in-control probabilities", call. = FALSE)
  .p0Kind("referenceSize", p0, target = "arl0")    # a planning p0 only
  .estimator(method)    # the designs' estimator (design-input.R): whole runs
  p0Names <- names(p0)
  s <- .hSearchSetup(k = k, p0 = p0, arl0 = arl0, nRep = nRep, n = n, capArg = FALSE)
  if (missing(m)) stop("'m' is missing: give one or more reference sizes", call. = FALSE)
  m <- .checkNumbers(m, "m", lower = 1)
  if (any(m != round(m)) || any(m > .Machine$integer.max)) {
    i <- which(m != round(m) | m > .Machine$integer.max)[1L]
    stop(sprintf("'m' must hold whole numbers of observations; entry %d is %s",
                 i, .numberText(m[i])), call. = FALSE)
  }
  if (anyDuplicated(m)) {
    stop(sprintf("'m' must not repeat a size; %s appears twice",
                 format(m[anyDuplicated(m)])), call. = FALSE)
  }
  m <- sort(m)
  if (!is.null(p1)) {
    named <- .modelNames(p0, p1)    # a named p1 in p0's order (model-names.R)
    .checkSameLength(named$p1, p0, "p1", "p0")
    p1 <- .withNames(.checkProb(named$p1, "p1", allowZero = TRUE), named$cats)
  }
  tau <- .checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  nSamples <- .checkWhole(nSamples, "nSamples", lower = 10, upper = 1e6)
  b <- .bootSetup(coverage, nBoot, nRepBoot)
  pseudo <- .checkNumber(pseudo, "pseudo", lower = 0)
  # Without a pseudo-count a reference needs every category seen: fewer
  # observations than categories never give a chart.
  if (pseudo == 0 && m[1L] < length(s$p0)) {
    stop(sprintf(paste0(
      "'m' must be at least the %d categories with pseudo = 0: a reference of ",
      "fewer observations always leaves a category empty and gives no chart; ",
      "got m = %s (give 'pseudo', such as 0.5, to chart from such references)"),
      length(s$p0), format(m[1L])), call. = FALSE)
  }
  progress <- .checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  bar <- .searchBar(progress, 1, steps = length(m))
  on.exit(bar$close(), add = TRUE)
  rows <- list()
  samples <- list()
  references <- list()
  for (i in seq_along(m)) {
    est <- list(p0 = stats::setNames(s$p0, p0Names), m = m[i], pseudo = pseudo)
    # Within a size the bar moves with the design's search and replicates
    # (the first half) and with each reference sample (the second half):
    # the two cost about the same.
    part <- .sizeParts(bar, i, 2L + b$nBoot, nSamples, s$arl0)
    design <- .adjustedSearch(s, est, b, cl = cl, bar = part$design)
    raised <- max(1, design$ratio) * s$arl0
    counts <- stats::rmultinom(nSamples, m[i], s$p0)
    truth <- .plugInSamples(s, counts, pseudo, raised, cl, part$sample)
    arl1 <- if (is.null(p1)) list(ARL = c(NA_real_, NA_real_), SE = c(NA_real_, NA_real_)) else
      .arlAt(s, p1, tau, c(design$hPlugin, design$h), cl)
    samples[[i]] <- data.frame(m = m[i], sample = seq_len(nSamples), truth)
    references[[i]] <- t(counts)
    rows[[i]] <- .referenceRow(m[i], truth, s$arl0, design, arl1)
    if (!is.null(bar$update)) bar$update(1, i)
  }
  references <- do.call(rbind, references)
  colnames(references) <- if (is.null(p0Names)) seq_along(s$p0) else p0Names
  .warnNoChart(do.call(rbind, samples), nSamples, pseudo)
  .newResult("dorvikReferenceSize", list(
    table = do.call(rbind, rows), samples = do.call(rbind, samples),
    references = references, k = s$k, p0 = stats::setNames(s$p0, p0Names),
    p1 = p1, tau = tau, arl0 = s$arl0, n = s$n, coverage = b$coverage,
    nBoot = b$nBoot, nRep = s$nRep, nRepBoot = b$nRepBoot,
    nSamples = nSamples, pseudo = pseudo))
}

# References that give no chart (an empty category, a k too large for
# the estimate, no limit) leave the figures of their size to those that
# do, which lie closer to p0: said once for all such sizes.
.warnNoChart <- function(samples, nSamples, pseudo) {
  sizes <- unique(samples$m)
  lines <- character(0)
  for (mm in sizes) {
    why <- samples$refused[samples$m == mm]
    why <- why[!is.na(why)]
    if (!length(why)) next
    tab <- table(why)
    lines <- c(lines, sprintf("m = %s: %d of %d (%s)", format(mm), length(why), nSamples,
                              paste(sprintf("%d %s", as.vector(tab), .noChartWords(names(tab))),
                                    collapse = ", ")))
  }
  if (!length(lines)) return(invisible())
  warning(sprintf(paste0(
    "some references give no chart, and the figures of their size are over ",
    "those that do, which lie closer to p0 than such a reference does: %s%s"),
    paste(lines, collapse = "; "),
    if (pseudo == 0) "; give 'pseudo' (such as 0.5) to chart from every reference, or larger sizes" else
      "; try larger sizes"), call. = FALSE)
}

.noChartWords <- function(why) {
  words <- c("empty category" = "with an empty category",
             "k too large" = "whose estimate makes k too large",
             "no limit" = "whose estimate gives no limit",
             "no adjusted limit" = "whose estimate gives no adjusted limit")
  out <- words[why]
  ifelse(is.na(out), why, out)
}

# The progress of size i (step i of the bar): design, a bar for the
# adjusted search (its update(A, step) over `designSteps` steps of ARLs up
# to target), on the first half of the step; sample(j), after reference
# sample j of nSamples, on the second half. NULLs without a bar.
.sizeParts <- function(bar, i, designSteps, nSamples, target) {
  if (is.null(bar$update)) return(list(design = NULL, sample = NULL))
  list(design = list(update = function(A, step = 1L) {
         frac <- min(1, max(A, 0) / target)
         bar$update(0.5 * (step - 1 + frac) / designSteps, i)
       }),
       sample = function(j) bar$update(0.5 + 0.5 * j / nSamples, i))
}

# The designs of the references (counts, d x nSamples) drawn from s$p0, as
# data.frame(h, arl0, hAdjusted, arl0Adjusted, refused): for each, the
# plug-in limit found at its estimate as if it were the truth, the adjusted
# limit where the same runs reach the raised target (the target times the
# bootstrap's ratio), and each chart's true in-control ARL with the data
# from s$p0. NA for a reference with an empty category at pseudo = 0 (no
# chart) or whose estimate gives no limit (refused says which).
.plugInSamples <- function(s, counts, pseudo, raised, cl, onSample = NULL) {
  .tasks(cl, ".plugInItem", .columns(counts), s = s, pseudo = pseudo,
         raised = raised, done = onSample)
}

# The worker operation of one reference (see .tasks()): item its counts.
.plugInItem <- function(item, start, s, pseudo, raised) {
  .plugInTruth(s, item, pseudo, raised)
}

# One reference's plug-in and adjusted designs and their true in-control
# ARLs.
.plugInTruth <- function(s, counts, pseudo, raised) {
  none <- function(why) {
    data.frame(h = NA_real_, arl0 = NA_real_, hAdjusted = NA_real_,
               arl0Adjusted = NA_real_, refused = why)
  }
  if (pseudo == 0 && any(counts == 0)) return(none("empty category"))
  si <- s
  si$p0 <- .estimate(counts, pseudo)
  if (s$k >= s$n * (1 - min(si$p0)) / min(si$p0)) return(none("k too large"))
  state <- new.env(parent = emptyenv())
  plug <- tryCatch(.hSearchRun(si, state = state), dorvikUnreachable = function(e) NULL)
  if (is.null(plug)) return(none("no limit"))
  hAdj <- plug$h
  if (raised > plug$arl0) {
    sr <- si
    sr$arl0 <- raised
    sr$Lh <- plug$h
    climb <- .climb(state$runs, sr)
    inv <- .invertCurve(climb$curve, raised, from = plug$h)
    if (is.null(inv)) return(none("no adjusted limit"))
    hAdj <- inv$h
  }
  truth <- .runs(si$k, si$p0, s$p0, 0L, s$nRep, size = s$n)
  truth$continue(max(plug$h, hAdj))
  arl0 <- truth$at(c(plug$h, hAdj))$ARL
  data.frame(h = plug$h, arl0 = arl0[1L], hAdjusted = hAdj,
             arl0Adjusted = arl0[2L], refused = NA_character_)
}

# The ARL at each limit h of the chart at s$p0 with data from p1 after tau,
# from one set of runs.
.arlAt <- function(s, p1, tau, h, cl) {
  runs <- .runs(s$k, s$p0, p1, tau, s$nRep, cl = cl, size = s$n)
  runs$continue(max(h))
  runs$at(h)[c("ARL", "SE")]
}

# One row of the table: the plug-in designs' true ARL0 (quantiles, shares
# below the target), the adjusted designs' (share reaching the target, 10%
# quantile, median), and the designs for the exact reference.
.referenceRow <- function(m, truth, target, design, arl1) {
  ok <- !is.na(truth$arl0)
  q <- function(v, p) if (length(v)) stats::quantile(v, p, names = FALSE) else rep(NA_real_, length(p))
  share <- function(v) if (length(v)) mean(v) else NA_real_
  plug <- q(truth$arl0[ok], c(0.05, 0.1, 0.25, 0.5))
  adj <- truth$arl0Adjusted[ok & !is.na(truth$arl0Adjusted)]
  data.frame(m = m, charts = sum(ok), q05 = plug[1L], q10 = plug[2L],
             q25 = plug[3L], median = plug[4L],
             below = share(truth$arl0[ok] < target),
             below90 = share(truth$arl0[ok] < 0.9 * target),
             covered = share(adj >= target), q10Adjusted = q(adj, 0.1),
             medianAdjusted = q(adj, 0.5), ratio = max(1, design$ratio),
             hPlugin = design$hPlugin, hAdjusted = design$h,
             arl0Plugin = design$arl0Plugin, arl0Adjusted = design$arl0,
             arl1Plugin = arl1$ARL[1L], arl1Adjusted = arl1$ARL[2L],
             SE1Plugin = arl1$SE[1L], SE1Adjusted = arl1$SE[2L])
}
