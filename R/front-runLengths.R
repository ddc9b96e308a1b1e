# The run-length distribution at a control limit: from a curve's run paths
# at any h of the curve, or from a getARL() result. runLengths() extracts
# it as an object of class "dorvikRunLengths" (the accepted run lengths,
# counted from tau); pRunLength() and quantile() read P(RL <= m) and
# quantiles from it with Monte Carlo intervals. Help page:
# man/runLengths.Rd; the plot is in R/methods-runLengths-plot.R.

runLengths <- function(x, ...) UseMethod("runLengths")

runLengths.default <- function(x, ...) {
  stop(sprintf(paste0("'x' must be a result of arlCurve(), hSearch() or ",
                      "getARL(); got %s"), .describe(x)), call. = FALSE)
}

# The run-length distribution of a curve at one h of [0, hMax].
runLengths.dorvikCurve <- function(x, h, ...) {
  if (missing(h)) stop("'h' is missing: give the control limit", call. = FALSE)
  .curveRunLengths(x, .pathsOf(x), .checkCurveH(x, h, single = TRUE))
}

runLengths.dorvikHSearch <- function(x, h = x$h, ...) {
  if (is.null(x$curve)) {
    stop("'x' holds no curve (an interrupted search before its first level)",
         call. = FALSE)
  }
  if (!is.finite(h)) stop("'x' has no h (an interrupted search): give 'h'", call. = FALSE)
  runLengths.dorvikCurve(x$curve, h)
}

runLengths.dorvikARL <- function(x, ...) {
  .newRunLengths(x$runLengths, x$h, x$k, x$p0, x$p1, x$tau, .sizeOf(x),
                 "getARL", .capOf(x))
}

runLengths.dorvikRunLengths <- function(x, ...) x

# The distribution of a curve at one checked h: its runs' lengths there,
# counted from the start; those of length >= tau are accepted and counted
# from tau, as getARL() counts them.
.curveRunLengths <- function(x, paths, h) {
  rl <- .lengthsAt(paths, h)
  .newRunLengths(rl[rl >= x$tau] - x$tau, h, x$k, x$p0, x$p1, x$tau, x$n,
                 "arlCurve", .capOf(x))
}

# rl: the accepted run lengths, counted from tau; n: observations per time
# point; maxRL: the runs' cap (a curve's own, within + 1 for a false-alarm
# search), a run length of maxRL - tau counted from tau (cappedAt).
.newRunLengths <- function(rl, h, k, p0, p1, tau, n, source, maxRL = .runCap) {
  cappedAt <- maxRL - tau
  .newResult("dorvikRunLengths", list(
    lengths = as.double(rl), h = h, k = k, p0 = p0, p1 = p1, tau = tau, n = n,
    cappedAt = cappedAt, capped = sum(rl >= cappedAt), source = source,
    maxRL = maxRL))
}

.pathsOf <- function(x) {
  if (is.null(x$paths)) {
    stop(paste0("the curve holds no run paths (kSearch() keeps them only ",
                "for the chosen allowance); make it with arlCurve()"),
         call. = FALSE)
  }
  x$paths
}

# h checked against the curve's range: the run lengths are known on
# [0, hEnd), where every run has passed h (hEnd > hMax).
.checkCurveH <- function(x, h, single = FALSE) {
  h <- if (single) .checkNumber(h, "h", lower = 0) else .checkNumbers(h, "h", lower = 0)
  out <- which(!(h < x$hEnd))
  if (length(out)) {
    stop(sprintf(paste0("'h' must lie in the curve's range [0, %s]; %s is ",
                        "%s"), format(x$hMax, digits = 7),
                 if (single) "it" else sprintf("entry %d", out[1L]),
                 format(h[out[1L]], digits = 7)), call. = FALSE)
  }
  h
}

# The run-length distributions that x gives at h, as a list.
.distributions <- function(x, h) {
  if (inherits(x, "dorvikCurve")) {
    if (is.null(h)) stop("'h' is missing: give the control limits", call. = FALSE)
    h <- .checkCurveH(x, h)
    paths <- .pathsOf(x)
    return(lapply(h, function(hh) .curveRunLengths(x, paths, hh)))
  }
  if (inherits(x, "dorvikHSearch")) {
    if (is.null(h)) h <- x$h
    return(.distributions(x$curve, h))
  }
  if (!is.null(h)) {
    stop("'h' is fixed for a getARL() result; leave it out", call. = FALSE)
  }
  list(runLengths(x))
}

# P(RL <= within) at each h and within, with a Wilson score interval at the
# level (it stays inside [0, 1] and is sound for the small probabilities a
# design asks about). `within` is the number of time points, as in
# hSearch(within =); m is its old name.
pRunLength <- function(x, within, h = NULL, level = 0.95, m) {
  if (!inherits(x, c("dorvikCurve", "dorvikHSearch", "dorvikARL", "dorvikRunLengths"))) {
    runLengths.default(x)
  }
  if (missing(within) && missing(m)) {
    stop("'within' is missing: give the numbers of time points", call. = FALSE)
  }
  within <- .renamedArg("pRunLength", "m", "within", if (!missing(m)) m,
                        if (!missing(within)) within, !missing(m), !missing(within))
  within <- .checkNumbers(within, "within", lower = 0)
  # Past a schedule's last time point there is no chart to read.
  if (.isSchedule(x$p0) && any(within > x$p0$periods)) {
    stop(sprintf(paste0("'within' must be at most the %d time points of the schedule; ",
                        "got %s"), x$p0$periods, format(max(within))), call. = FALSE)
  }
  level <- .checkNumber(level, "level", lower = 0, upper = 1,
                       lowerInclusive = FALSE, upperInclusive = FALSE)
  z <- stats::qnorm(1 - (1 - level) / 2)
  rows <- lapply(.distributions(x, h), function(d) {
    n <- length(d$lengths)
    # A run at the cap did not signal (by then): it counts as no signal in
    # every window, so that from the cap on P is only a lower bound (atCap),
    # whose interval reaches up to every capped run signalling.
    hits <- vapply(within, function(w) sum(d$lengths <= w & d$lengths < d$cappedAt), 0)
    atCap <- within >= d$cappedAt & d$capped > 0
    p <- hits / n
    ci <- .wilson(hits, n, z)
    upper <- ifelse(atCap, .wilson(hits + d$capped, n, z)$upper, ci$upper)
    data.frame(h = d$h, within = within, P = p, SE = sqrt(p * (1 - p) / n),
               lower = ci$lower, upper = upper, runs = n, atCap = atCap)
  })
  do.call(rbind, rows)
}

.wilson <- function(hits, n, z) {
  p <- hits / n
  mid <- (p + z^2 / (2 * n)) / (1 + z^2 / n)
  half <- z / (1 + z^2 / n) * sqrt(p * (1 - p) / n + z^2 / (4 * n^2))
  list(lower = ifelse(hits == 0, 0, pmax(0, mid - half)),
       upper = ifelse(hits == n, 1, pmin(1, mid + half)))
}

# Run-length quantiles with distribution-free intervals: the order
# statistics whose ranks are the binomial (n, prob) quantiles at
# (1 - level) / 2 and (1 + level) / 2 (the interval covers the true
# quantile with probability about level). type as for stats::quantile();
# the default 1 is the inverse of the ECDF, a run length itself. A quantile
# at the cap is only a lower bound (atCap).
.rlQuantiles <- function(d, probs, level, type) {
  x <- sort(d$lengths)
  n <- length(x)
  q <- stats::quantile(x, probs, type = type, names = FALSE)
  lo <- stats::qbinom((1 - level) / 2, n, probs)
  up <- stats::qbinom((1 + level) / 2, n, probs) + 1
  data.frame(h = d$h, prob = probs, quantile = q, lower = x[pmax(lo, 1)],
             upper = x[pmin(up, n)], runs = n, atCap = q >= d$cappedAt)
}

.checkQuantileArgs <- function(probs, level, type) {
  if (!is.numeric(probs) || length(probs) == 0L || anyNA(probs) ||
      any(probs < 0 | probs > 1)) {
    .refuse("probs", "be a non-empty numeric vector of probabilities in [0, 1]", probs)
  }
  .checkNumber(level, "level", lower = 0, upper = 1, lowerInclusive = FALSE,
              upperInclusive = FALSE)
  .checkWhole(type, "type", lower = 1, upper = 9)
}

quantile.dorvikCurve <- function(x,
                                 probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
                                 h, level = 0.95,
                                 type = 1, ...) {
  if (missing(h)) stop("'h' is missing: give the control limits", call. = FALSE)
  type <- .checkQuantileArgs(probs, level, type)
  do.call(rbind, lapply(.distributions(x, h), .rlQuantiles, probs = probs,
                        level = level, type = type))
}

quantile.dorvikHSearch <- function(x,
                                   probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
                                   h = x$h, level = 0.95, type = 1, ...) {
  type <- .checkQuantileArgs(probs, level, type)
  do.call(rbind, lapply(.distributions(x, h), .rlQuantiles, probs = probs,
                        level = level, type = type))
}

quantile.dorvikARL <- function(x, probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
                               level = 0.95, type = 1, ...) {
  type <- .checkQuantileArgs(probs, level, type)
  .rlQuantiles(runLengths(x), probs, level, type)
}

quantile.dorvikRunLengths <- function(x,
                                      probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
                                      level = 0.95,
                                      type = 1, ...) {
  type <- .checkQuantileArgs(probs, level, type)
  .rlQuantiles(x, probs, level, type)
}

.rlHeader <- function(x) {
  if (.isSchedule(x$p0)) {
    return(sprintf(paste0(
      "Category CUSUM run-length distribution at h = %s: k = %s, d = %d, in ",
      "control on a schedule of %d time points\n%d runs (one set of runs); %d ",
      "(%s%%) did not signal within the schedule (run length %d)"),
      format(x$h, digits = 6), format(x$k, digits = 6), .nCat(x$p0),
      x$p0$periods, length(x$lengths), x$capped,
      format(100 * x$capped / length(x$lengths), digits = 3), x$cappedAt))
  }
  sprintf(paste0("Category CUSUM run-length distribution at h = %s: k = %s, ",
                 "d = %d, tau = %d%s, %s\n%d runs (%s); %d (%s%%) reached ",
                 "the cap of %d time points"),
          format(x$h, digits = 6), format(x$k, digits = 6), .nCat(x$p0),
          x$tau, if (x$n > 1L) sprintf(", n = %d per time point", x$n) else "",
          if (identical(x$p1, x$p0)) "in control" else "out of control",
          length(x$lengths), if (x$source == "getARL") "getARL()" else "one set of runs",
          x$capped, format(100 * x$capped / length(x$lengths), digits = 3),
          .capOf(x))
}

print.dorvikRunLengths <- function(x, digits = 4L, ...) {
  cat(.rlHeader(x), "\n", sep = "")
  est <- .arlSE(x$lengths)
  cat(sprintf("ARL = %s (SE %s)\n\n", format(est$ARL, digits = digits),
              format(est$SE, digits = digits)))
  q <- quantile.dorvikRunLengths(x)
  print(q[, c("prob", "quantile", "lower", "upper")], digits = digits,
        row.names = FALSE)
  within <- c(1, 10, 100, 1000)
  if (.isSchedule(x$p0)) within <- unique(c(within[within < x$p0$periods], x$p0$periods))
  p <- pRunLength(x, within)
  cat("\nP(RL <= within):\n")
  print(p[, c("within", "P", "lower", "upper")], digits = digits, row.names = FALSE)
  invisible(x)
}

as.data.frame.dorvikRunLengths <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(run = seq_along(x$lengths), runLength = x$lengths,
             capped = x$lengths >= x$cappedAt, row.names = row.names)
}
