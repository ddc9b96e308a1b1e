# catCusum(): the chart applied to data. Every argument is checked and the
# data are turned into category labels or a count matrix in R; the stepping
# runs in the engine library (src/engine/monitor.cpp) on the chart of the
# simulation. Help page: man/catCusum.Rd; methods in R/catCusum-methods.R.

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
  k <- checkNumber(k, "k", lower = 0)
  h <- checkNumber(h, "h", lower = 0)
  restart <- checkFlag(restart, "restart")
  if (!is.null(contributions)) contributions <- checkFlag(contributions, "contributions")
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
    p0 <- checkProb(p0, "p0", allowZero = FALSE)
  }
  if (!is.null(levels)) levels <- .checkLevels(levels)
  if (!is.null(breaks)) breaks <- .checkBreaks(breaks, "breaks")

  d0 <- if (varying) ncol(p0) else if (givenP0) length(p0)
  cats <- .categories(x, d0, p0Names, levels,
                      if (!.isCountTable(reference)) reference, breaks)
  data <- .categorise(x, "x", cats, breaks)
  ref <- NULL
  if (varying) {
    if (!is.null(design) && scheduleRows && length(data$time) < nrow(p0)) {
      p0 <- p0[seq_len(length(data$time)), , drop = FALSE]
    }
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
  checkAllowance(k, p0, "k", n = if (is.null(data$n)) 1L else max(data$n),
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
  if (!is.null(design) && scheduleRows) {
    off <- which(sizes != scheduleN[seq_len(nT)])
    if (length(off)) {
      warning(sprintf(paste0(
        "the design's schedule has n = %d at time point %d, but 'x' has %d ",
        "there (%d time points differ); its false-alarm probability holds for ",
        "the schedule's counts"), scheduleN[off[1L]], off[1L],
        rep_len(sizes, nT)[off[1L]], length(off)), call. = FALSE)
    }
  } else if (!is.null(design) && !all(sizes == design$n)) {
    warning(sprintf(paste0(
      "the design is for samples of n = %d observations per time point, but ",
      "'x' has samples of %s; its in-control ARL holds only for n = %d"),
      design$n, .sizesText(sizes), design$n), call. = FALSE)
  }

  structure(list(statistic = res$statistic, signals = res$signals,
                 contributions = contributions, distance = distance,
                 time = data$time, tsp = if (stats::is.ts(x)) stats::tsp(x),
                 n = data$n, labels = data$labels,
                 counts = data$counts, p0 = p0, k = k, h = h,
                 restart = restart, restarts = restarts, stopped = stopped,
                 categories = cats, breaks = breaks, reference = ref,
                 sums = sums, state = res$state),
            class = "dorvikCusum")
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

# Category names: a character vector without NA or duplicates, at least two.
.checkLevels <- function(levels) {
  if (!(is.character(levels) || is.numeric(levels) || is.factor(levels)) ||
      length(levels) < 2L || anyNA(levels)) {
    .refuse("levels", "be a vector of at least two category names without NA",
            levels)
  }
  levels <- as.character(levels)
  dup <- anyDuplicated(levels)
  if (dup) {
    stop(sprintf("'levels' must name each category once; %s appears twice",
                 dQuote(levels[dup], FALSE)), call. = FALSE)
  }
  levels
}

.catList <- function(cats, max = 6L) {
  shown <- paste(cats[seq_len(min(length(cats), max))], collapse = ", ")
  if (length(cats) > max) paste0(shown, ", ...") else shown
}

.isCounts <- function(x) is.matrix(x) || is.data.frame(x)

# The categories, in order: from breaks, else the factor levels of x,
# 'levels', the column names of counts, names(p0), the levels of a factor
# reference, the column names of reference counts, in that order; every
# other source given must agree with the first. Without names, 1..d, d from
# p0, the counts' columns or the largest integer label.
.categories <- function(x, d0, p0Names, levels, reference, breaks) {
  if (!is.null(breaks)) {
    d <- length(breaks) + 1L
    if (!is.null(levels) && length(levels) != d) {
      stop(sprintf(paste0("'levels' must name the %d categories that the %d ",
                          "boundaries in 'breaks' make; got %d names"),
                   d, d - 1L, length(levels)), call. = FALSE)
    }
    return(if (is.null(levels)) .breakLabels(breaks) else levels)
  }
  sources <- list(
    "'levels'" = levels,
    "the column names of 'x'" = if (.isCounts(x)) colnames(x),
    "the names of 'p0'" = p0Names,
    "the column names of 'reference'" = if (.isCounts(reference)) colnames(reference),
    "the levels of 'x'" = if (is.factor(x)) levels(x),
    "the levels of 'reference'" = if (is.factor(reference)) levels(reference))
  sources <- Filter(Negate(is.null), sources)
  if (length(sources)) {
    cats <- sources[[1L]]
    # A factor is matched by its values, so its level order may differ;
    # every other source must name the same categories in the same order
    # (the order of p0's probabilities and of the columns of counts).
    for (src in names(sources)[-1L]) {
      other <- sources[[src]]
      same <- if (startsWith(src, "the levels of")) {
        setequal(other, cats) && length(other) == length(cats)
      } else {
        identical(as.character(other), as.character(cats))
      }
      if (!same) {
        stop(sprintf("%s (%s) do not match the categories given by %s (%s)",
                     src, .catList(other), names(sources)[1L],
                     .catList(cats)), call. = FALSE)
      }
    }
    if (length(cats) < 2L) {
      stop(sprintf("the chart needs at least two categories; %s give %d",
                   names(sources)[1L], length(cats)), call. = FALSE)
    }
    return(as.character(cats))
  }
  if (is.character(x)) {
    stop(paste0("character labels in 'x' need their categories: give ",
                "'levels' (or a named 'p0'), or pass 'x' as a factor"),
         call. = FALSE)
  }
  d <- d0
  if (is.null(d) && .isCounts(x)) d <- ncol(x)
  if (is.null(d) && .isCounts(reference)) d <- ncol(reference)
  if (is.null(d)) {
    # Integer labels, categories 1..d from the largest label seen; the
    # labels themselves are checked when they are read.
    top <- function(v) if (is.numeric(v) && !.isCounts(v)) suppressWarnings(max(v, na.rm = TRUE)) else -Inf
    d <- max(top(x), top(reference))
    if (!is.finite(d) || d < 2) d <- 2L
    d <- as.integer(min(d, .Machine$integer.max))
  }
  as.character(seq_len(d))
}

# Data in one of the accepted forms as list(labels, counts, n, time): labels
# (integer, 1..d) for one observation per time point, else counts (an
# integer time x category matrix); n the sample size at every time point.
.categorise <- function(v, name, cats, breaks) {
  d <- length(cats)
  time <- function(nT) if (stats::is.ts(v)) as.numeric(stats::time(v)) else seq_len(nT)
  if (!is.null(breaks)) {
    if (.isCounts(v) || is.factor(v) || !is.numeric(v)) {
      .refuse(name, "be a numeric vector of measurements, since 'breaks' is given", v)
    }
    v <- .checkContinuous(v, name)
    labels <- findInterval(v, breaks, left.open = TRUE) + 1L
    return(list(labels = labels, counts = NULL, n = NULL, time = time(length(v))))
  }
  if (.isCounts(v)) {
    counts <- .checkCounts(v, name, cats)
    return(list(labels = NULL, counts = counts, n = rowSums(counts),
                time = time(nrow(counts))))
  }
  if (length(v) == 0L || !(is.factor(v) || is.character(v) || is.numeric(v))) {
    .refuse(name, paste0("be category labels (a factor, character or integer ",
                         "vector) or a matrix or data frame of counts"), v)
  }
  if (anyNA(v)) {
    stop(sprintf("'%s' must not contain NA; entry %d is NA", name,
                 which(is.na(v))[1L]), call. = FALSE)
  }
  if (is.factor(v) || is.character(v)) {
    labels <- match(as.character(v), cats)
    out <- which(is.na(labels))
    if (length(out)) {
      stop(sprintf("'%s' has a label outside the categories (%s) at position %d: %s",
                   name, .catList(cats), out[1L],
                   dQuote(as.character(v[out[1L]]), FALSE)), call. = FALSE)
    }
  } else {
    # One pass for the range, one (in blocks) for whole numbers; the first
    # bad label is looked for only when there is one.
    r <- c(min(v), max(v))      # (range() would copy v)
    labels <- if (r[1L] >= 1 && r[2L] <= d) as.integer(v)
    ok <- !is.null(labels) && (is.integer(v) || .allWhole(v, labels))
    out <- if (!ok) which(v != round(v) | v < 1 | v > d)
    if (length(out)) {
      i <- out[1L]
      # Numbers that cannot be labels 1..d (fractions, more distinct values
      # than categories, values far beyond d) are likely measurements.
      measured <- v[i] != round(v[i]) || abs(v[i]) > 10 * d ||
        length(unique(v)) > d
      stop(sprintf(paste0("'%s' has a label outside the categories 1..%d at ",
                          "position %d: %s%s"), name, d, i,
                   format(v[i], digits = 15),
                   if (measured) paste0(" (measurements need ",
                                        "'breaks', see catBreaks())") else ""),
           call. = FALSE)
    }
  }
  list(labels = labels, counts = NULL, n = NULL, time = time(length(v)))
}

# Whether the doubles v equal their integers, block by block.
.allWhole <- function(v, labels) {
  for (from in seq.int(1, length(v), by = .checkBlock)) {
    i <- seq.int(from, min(length(v), from + .checkBlock - 1))
    if (any(labels[i] != v[i])) return(FALSE)
  }
  TRUE
}

# Counts: a numeric matrix or data frame with one column per category,
# whole numbers >= 0 without NA, at least one observation in every row.
.checkCounts <- function(v, name, cats) {
  d <- length(cats)
  if (nrow(v) == 0L) .refuse(name, "have at least one row (time point)", v)
  if (is.data.frame(v)) {
    bad <- which(!vapply(v, is.numeric, logical(1)))
    if (length(bad)) {
      stop(sprintf("'%s' must hold counts in numeric columns; column %s is %s",
                   name, .colName(v, bad[1L]), .describe(v[[bad[1L]]])),
           call. = FALSE)
    }
    v <- as.matrix(v)
  }
  if (!is.numeric(v)) .refuse(name, "be a numeric matrix of counts", v)
  if (ncol(v) != d) {
    stop(sprintf("'%s' must have one column of counts per category (%d: %s); it has %d",
                 name, d, .catList(cats), ncol(v)), call. = FALSE)
  }
  where <- function(i) {
    r <- (i - 1L) %% nrow(v) + 1L
    sprintf("row %d, column %s", r, .colName(v, (i - 1L) %/% nrow(v) + 1L))
  }
  bad <- which(is.na(v))
  if (length(bad)) {
    stop(sprintf("'%s' must not contain NA; %s is NA", name, where(bad[1L])),
         call. = FALSE)
  }
  bad <- which(v < 0 | v != round(v))
  if (length(bad)) {
    stop(sprintf("'%s' must hold whole counts >= 0; %s is %s", name,
                 where(bad[1L]), format(v[bad[1L]], digits = 15)), call. = FALSE)
  }
  bad <- which(v > .Machine$integer.max)
  if (length(bad)) {
    stop(sprintf("'%s' must hold counts of at most %d (the chart counts in integers); %s is %s",
                 name, .Machine$integer.max, where(bad[1L]),
                 format(v[bad[1L]], digits = 15)), call. = FALSE)
  }
  empty <- which(rowSums(v) == 0)
  if (length(empty)) {
    stop(sprintf(paste0("'%s' has a row of all zeros (row %d); every time ",
                        "point needs at least one observation"), name, empty[1L]),
         call. = FALSE)
  }
  storage.mode(v) <- "integer"
  dimnames(v) <- NULL
  v
}

.colName <- function(v, j) {
  nm <- colnames(v)
  if (is.null(nm) || !nzchar(nm[j])) as.character(j) else sprintf("%d (%s)", j, nm[j])
}

# Observations per category over all time points of categorised data.
.totals <- function(data, d) {
  if (is.null(data$counts)) tabulate(data$labels, d) else colSums(data$counts)
}
