# A chart on data (a catCusum() result) checked where it is read back:
# update() continues it from its state, eventsToSignal() reruns it from its
# data. A list edited by hand, or saved by another build, would otherwise
# reach the engine's own checks (whose messages name its internals) or, with
# an NA in its state, give NA statistics without a word. Each field that
# is read is checked against what catCusum() makes; the first one wrong
# stops with an error that names it.

.checkChart <- function(x, name, state = FALSE) {
  bad <- function(field, what) {
    stop(sprintf(paste0("'%s' is not a chart as catCusum() makes it: its ",
                        "%s must be %s; make the chart again with catCusum()"),
                 name, field, what), call. = FALSE)
  }
  number <- function(v) is.numeric(v) && length(v) == 1L && is.finite(v) && v >= 0
  cats <- x$categories
  if (!is.character(cats) || length(cats) < 2L || anyNA(cats) || anyDuplicated(cats)) {
    bad("'categories'", "at least two distinct category names")
  }
  d <- length(cats)
  if (!number(x$k)) bad("'k'", "a single finite number >= 0")
  if (!number(x$h)) bad("'h'", "a single finite number >= 0")
  if (!is.logical(x$restart) || length(x$restart) != 1L || is.na(x$restart)) {
    bad("'restart'", "TRUE or FALSE")
  }
  nT <- length(x$statistic)
  if (!is.numeric(x$statistic) || nT < 1L) bad("'statistic'", "a numeric vector, one value per time point")
  grouped <- !is.null(x$counts)
  if (grouped == !is.null(x$labels)) {
    bad("data", "either 'labels' (one observation per time point) or 'counts' (a row per time point), one of them")
  }
  if (grouped) {
    v <- x$counts
    if (!is.matrix(v) || !is.numeric(v) || !identical(dim(v), c(nT, d)) || anyNA(v) ||
        any(v < 0) || any(v != round(v)) || any(rowSums(v) == 0)) {
      bad("'counts'", sprintf(paste0("a %d x %d matrix of whole counts >= 0 (a row per ",
                                     "time point, a column per category), none of its rows all zero"), nT, d))
    }
    if (!is.numeric(x$n) || length(x$n) != nT || !isTRUE(all(x$n == rowSums(v)))) {
      bad("'n'", "the row sums of its 'counts'")
    }
  } else {
    v <- x$labels
    if (!is.numeric(v) || length(v) != nT || anyNA(v) || any(v < 1 | v > d) || any(v != round(v))) {
      bad("'labels'", sprintf("%d category labels in 1..%d, one per time point", nT, d))
    }
  }
  p0 <- x$p0
  okRows <- function(P) all(is.finite(P)) && all(P > 0) && all(abs(rowSums(P) - 1) <= 1e-7)
  if (is.matrix(p0)) {
    if (!is.numeric(p0) || !identical(dim(p0), c(nT, d)) || !okRows(p0)) {
      bad("'p0'", sprintf(paste0("a %d x %d matrix of in-control probabilities (a row ",
                                 "per time point, each > 0 and summing to 1)"), nT, d))
    }
    s <- x$schedule
    if (!is.null(s) && (!.isSchedule(s) || s$periods < nT || ncol(s$p0) != d)) {
      bad("'schedule'", sprintf("the design's schedule of at least %d time points and %d categories", nT, d))
    }
  } else if (!is.numeric(p0) || length(p0) != d || !okRows(matrix(p0, 1L))) {
    bad("'p0'", sprintf("%d in-control probabilities, each > 0 and summing to 1", d))
  }
  if (!is.numeric(x$signals) || anyNA(x$signals) || any(x$signals < 1 | x$signals > nT)) {
    bad("'signals'", sprintf("time points of the chart, in 1..%d", nT))
  }
  if (!(length(x$stopped) == 1L && (is.na(x$stopped) || x$stopped %in% x$signals))) {
    bad("'stopped'", "NA or the signal the chart stopped at")
  }
  if (state) {
    st <- x$state
    vec <- function(v) is.numeric(v) && length(v) == d && all(is.finite(v)) && all(v >= 0)
    if (!is.list(st) || !vec(st$E) || !vec(st$O) || !number(st$y)) {
      bad("'state'", sprintf(paste0("list(E, O, y): its accumulators E and O %d finite ",
                                    "numbers >= 0 each, y one"), d))
    }
  }
  invisible(x)
}
