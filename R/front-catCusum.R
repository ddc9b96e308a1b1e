# catCusum(): the chart applied to data. Every argument is checked and the
# data are turned into category labels or a count matrix in R; the stepping
# runs in the engine library (src/core/monitor.cpp) on the chart of the
# simulation. Help page: man/catCusum.Rd; methods in R/methods-catCusum.R.

catCusum <- function(x, p0, k, h, reference = NULL, levels = NULL,
                     breaks = NULL, restart = FALSE, design = NULL,
                     pseudo = 0, contributions = NULL) {
  designRef <- NULL
  if (!is.null(design)) {
    if (!inherits(design, c("dorvikHSearch", "dorvikKSearch"))) {
      .refuse("design", "be a result of hSearch() or kSearch()", design)
    }
    # A design with a case mix gives k and h; the data's own rows of
    # in-control probabilities come with them in p0.
    mixDesign <- .isMix(design$p0)
    givenP0 <- !missing(p0) && !is.null(p0)
    if (mixDesign && !(givenP0 && .isCounts(p0))) {
      stop(paste0("'design' is for a case mix of risk profiles: give 'p0', a ",
                  "row of in-control probabilities per time point of 'x'"),
           call. = FALSE)
    }
    given <- c(p0 = !mixDesign && givenP0, k = !missing(k),
               h = !missing(h), reference = !is.null(reference))
    d <- .fromDesign(design, given)
    if (!mixDesign) p0 <- d$p0
    # A design on a schedule: its rows, in order, for the data's time points
    # (the first ones of the schedule while it is under way).
    scheduleRows <- .isSchedule(p0)
    if (scheduleRows) {
      scheduleN <- p0$n
      p0 <- p0$p0
    }
    # A mix designed with named categories names the data's rows of p0.
    if (mixDesign) p0 <- .designRowNames(p0, .modelNames(design$p0)$cats)
    k <- d$k; h <- d$h
    # An adjusted design's p0 is an estimate: the chart keeps its reference
    # and what the limit was adjusted for.
    if (inherits(design, c("dorvikAdjustedSearch", "dorvikAdjustedKSearch"))) {
      designRef <- list(size = design$m, counts = design$counts,
                        pseudo = design$pseudo,
                        adjusted = list(arl0 = design$target,
                                        coverage = design$coverage))
    }
  }
  k <- .checkNumber(k, "k", lower = 0)
  h <- .checkNumber(h, "h", lower = 0)
  restart <- .checkFlag(restart, "restart")
  if (!is.null(contributions)) contributions <- .checkFlag(contributions, "contributions")
  if (missing(x) || is.null(x)) .refuse("x", "be given", NULL)
  givenP0 <- !missing(p0) && !is.null(p0)
  if (givenP0 == !is.null(reference)) {
    stop(paste0("give either 'p0' (the in-control probabilities) or ",
                "'reference' (in-control data to estimate them from), not ",
                if (givenP0) "both" else "neither"), call. = FALSE)
  }
  p0Names <- NULL
  # A matrix p0 (a row per time point) makes the risk-adjusted chart.
  varying <- givenP0 && .isCounts(p0)
  if (givenP0) p0Names <- .modelNames(p0)$cats    # checked (model-names.R)
  if (varying) {
    p0 <- .checkP0Rows(p0, "p0")
  } else if (givenP0) {
    p0 <- .checkProb(p0, "p0", allowZero = FALSE)
  }
  if (!is.null(levels)) levels <- .checkLevels(levels)
  if (!is.null(breaks)) breaks <- .checkBreaks(breaks, "breaks")

  d0 <- if (varying) ncol(p0) else if (givenP0) length(p0)
  cats <- .categories(x, d0, p0Names, levels,
                      if (!.isCountTable(reference)) reference, breaks)
  data <- .categorise(x, "x", cats, breaks)
  ref <- NULL
  scheduled <- !is.null(design) && scheduleRows
  if (varying) {
    if (scheduled) p0 <- .scheduleRows(design$p0, 0L, length(data$time), "x")
    p0 <- .matchP0Rows(p0, length(data$time), cats)
  } else if (givenP0) {
    if (length(p0) != length(cats)) {
      stop(sprintf("'p0' must have one probability per category (%d: %s); got %d",
                   length(cats), .catList(cats), length(p0)), call. = FALSE)
    }
  } else {
    est <- .reference(reference, cats, breaks = breaks, pseudo = pseudo)
    p0 <- unname(est$p0)
    ref <- list(size = est$m, counts = est$counts, pseudo = est$pseudo)
  }
  if (!is.null(designRef)) ref <- designRef
  if (!varying) names(p0) <- cats
  # For a matrix p0 its least entry: the largest statistic any row allows.
  .checkAllowance(k, p0, "k", n = if (is.null(data$n)) 1L else max(data$n),
                 data = !is.null(data$n))

  engineX <- if (is.null(data$counts)) data$labels else t(data$counts)
  # Every time point's contributions (T x d doubles) and distance only where
  # asked for or small; the methods need only those at the diagnosed points
  # (in sums).
  nT <- length(data$time)
  if (is.null(contributions)) contributions <- as.double(nT) * length(cats) <= .contributionsMax
  res <- .Call(C_dorvik_monitor$address, engineX, .engineP0(p0), k, h,
               restart, NULL, contributions, .nearGap(h))
  distance <- if (contributions) res$distance
  contributions <- if (contributions) res$contributions
  if (!is.null(contributions)) colnames(contributions) <- cats
  stopped <- if (!restart && length(res$signals)) res$signals[1L] else NA_integer_
  restarts <- if (restart) res$signals[res$signals < nT] + 1L else integer(0)
  sums <- .chartSums(res, cats)
  .warnNearLimit(res$statistic, h, res$near)

  sizes <- if (is.null(data$n)) 1L else data$n
  if (scheduled) {
    .checkScheduleSizes(scheduleN, 0L, rep_len(sizes, nT), "x")
  } else if (!is.null(design) && !all(sizes == design$n)) {
    warning(sprintf(paste0(
      "the design is for samples of n = %d observations per time point, but ",
      "'x' has samples of %s; its in-control ARL holds only for n = %d"),
      design$n, .sizesText(sizes), design$n), call. = FALSE)
  }

  .newResult("dorvikCusum", list(
    statistic = res$statistic, signals = res$signals,
    contributions = contributions, distance = distance, time = data$time,
    tsp = if (stats::is.ts(x)) stats::tsp(x), n = data$n,
    labels = data$labels, counts = data$counts, p0 = p0, k = k, h = h,
    restart = restart, restarts = restarts, stopped = stopped,
    categories = cats, breaks = breaks, reference = ref, sums = sums,
    state = res$state,
    # A chart on a design's schedule: update() goes on along it.
    schedule = if (scheduled) design$p0))
}

# Rows from + 1 to from + nNew of a design's schedule, for a chart's time
# points; the schedule ends at its last time point, and a design on it says
# nothing of time points past that.
.scheduleRows <- function(s, from, nNew, dataName) {
  if (from + nNew > s$periods) {
    stop(sprintf(paste0(
      "the design's schedule has %d time points, but '%s' would take the ",
      "chart to time point %d; a design on a schedule holds only within it ",
      "(design the next period on a schedule of its own)"),
      s$periods, dataName, from + nNew), call. = FALSE)
  }
  s$p0[from + seq_len(nNew), , drop = FALSE]
}

# The data's sample sizes against the schedule's counts at the same time
# points (from + 1 on).
.checkScheduleSizes <- function(scheduleN, from, sizes, dataName) {
  want <- scheduleN[from + seq_along(sizes)]
  off <- which(sizes != want)
  if (length(off)) {
    warning(sprintf(paste0(
      "the design's schedule has n = %d at time point %d, but '%s' has %d ",
      "there (%d time points differ); its false-alarm probability holds for ",
      "the schedule's counts"), want[off[1L]], from + off[1L], dataName,
      sizes[off[1L]], length(off)), call. = FALSE)
  }
  invisible(NULL)
}

# The chart's accumulators where it is diagnosed, from the engine: at every
# signal, else at the first largest statistic; one row per such time point.
.chartSums <- function(res, cats) {
  points <- if (length(res$signals)) res$signals else res$top
  byRow <- function(m) {
    m <- t(m)
    colnames(m) <- cats
    m
  }
  list(point = points[points > 0L], observed = byRow(res$observed),
       expected = byRow(res$expected), contributions = byRow(res$kept),
       distance = res$keptDistance)
}

# The most contributions (time points x categories) a chart keeps for every
# time point unless told (catCusum(contributions =)): 8 MB.
.contributionsMax <- 1e6

# Category contributions (rows) and the distance at time points i, from
# those kept for every time point, else from the diagnosed points' (sums).
.contributionsAt <- function(x, i) {
  if (!is.null(x$contributions)) return(x$contributions[i, , drop = FALSE])
  out <- x$sums$contributions[.keptAt(x, i), , drop = FALSE]
  colnames(out) <- x$categories
  out
}

.distanceAt <- function(x, i) {
  if (!is.null(x$distance)) x$distance[i] else x$sums$distance[.keptAt(x, i)]
}

.keptAt <- function(x, i) {
  j <- match(i, x$sums$point)
  if (anyNA(j) || is.null(x$sums$contributions)) {
    stop(paste0("the chart kept the distance and the category contributions ",
                "only at its signals (or its largest statistic); call catCusum() ",
                "with 'contributions = TRUE' for those of every time point"), call. = FALSE)
  }
  j
}

# The sums of a chart continued by update(): those of every signal, old and
# new (new points after the nOld old ones); without any, those at the first
# largest statistic of all.
.continuedSums <- function(object, res, nOld) {
  new <- .chartSums(res, object$categories)
  new$point <- new$point + nOld
  old <- object$sums
  if (!length(res$signals)) {
    if (length(object$signals) || !length(new$point)) return(old)
    better <- !length(old$point) ||
      isTRUE(res$statistic[res$top] > object$statistic[old$point])
    return(if (better) new else old)
  }
  if (!length(object$signals)) return(new)
  list(point = c(old$point, new$point),
       observed = rbind(old$observed, new$observed),
       expected = rbind(old$expected, new$expected),
       contributions = if (!is.null(old$contributions))
         rbind(old$contributions, new$contributions),
       distance = if (!is.null(old$distance)) c(old$distance, new$distance))
}
