# print(), summary(), plot() and predict() for arlCurve() results; their help
# page is man/arlCurve.Rd.

# The curve at given h: ARL, SE, a pointwise normal confidence interval at
# the level, the runs accepted at h and how many of them were capped. NA
# where the runs do not determine the curve: below 0, and from the least
# level above hMax that some run has reached but not passed.
predict.dorvikCurve <- function(object, h, level = 0.95, ...) {
  if (missing(h)) stop("'h' is missing: give the levels to evaluate the curve at", call. = FALSE)
  if (!is.numeric(h) || is.matrix(h)) {
    .refuse("h", "be a numeric vector (NA gives NA)", h)
  }
  h <- as.double(h)
  .curveAt(object, h, .checkLevel(level))
}

.curveHeader <- function(x) {
  sprintf(paste0("Category CUSUM ARL curve: k = %s, d = %d, tau = %d, %s",
                 "h in [0, %s]\n%d runs, %s time points simulated; %s"),
          format(x$k, digits = 6), .nCat(x$p0), x$tau,
          if (x$n > 1L) sprintf("n = %d per time point, ", x$n) else "",
          format(x$hMax, digits = 6), x$nRep, format(x$nObs, big.mark = ","),
          paste0(if (identical(x$p1, x$p0)) "in control (p1 = p0)" else "out of control (p1 != p0)",
                 .mixWords(x$p0),
                 if (identical(x$method, "cycles")) paste0("\n", .methodWords(x)) else ""))
}

# For a case mix: how many profiles it draws from.
.mixWords <- function(p0) {
  if (.isSchedule(p0)) {
    return(sprintf(paste0("\np0: a schedule of %d time points (runs that do not ",
                          "signal within it end at %d)"), p0$periods, p0$periods + 1L))
  }
  if (!.isMix(p0)) return("")
  sprintf("\np0: a case mix of %s (%d distinct)", .count(p0$cases, "risk profile"),
          nrow(p0$profiles))
}

# For a case mix: whether its distinct profiles are drawn by weight (given
# weights, or cases merged into one profile) or equally, as its print says.
.mixWeighting <- function(p0) {
  if (!.isMix(p0)) return("")
  paste0(", ", .mixWeightWords(p0))
}

# A grid of n values of h across the curve, with the curve's values there.
.curveTable <- function(x, n = 9L) {
  h <- signif(seq(0, x$hMax, length.out = n), 6)
  if (.isSchedule(x$p0)) {
    # A schedule's runs end after its last time point: the false-alarm
    # probability within it, and the ARL of the run lengths cut there.
    pr <- predict.dorvikCurve(x, h)
    p <- pRunLength(x, within = x$p0$periods, h = h)
    out <- data.frame(h = h, P = p$P, SE = p$SE, ARL = pr$ARL, runs = pr$runs)
    names(out)[2L] <- sprintf("P(RL <= %d)", x$p0$periods)
    return(out)
  }
  predict.dorvikCurve(x, h)[, c("h", "ARL", "SE", "runs", "capped")]
}

print.dorvikCurve <- function(x, digits = 4L, ...) {
  digits <- .checkDigits(digits)
  cat(.curveHeader(x), "\n\n", sep = "")
  print(.curveTable(x), digits = digits, row.names = FALSE)
  .undefinedNote(x)
  if (.isSchedule(x$p0)) {
    cat(sprintf(paste0("\nP(RL <= within) at any h and within <= %d: pRunLength(x, within, h); ",
                       "the ARL counts a run without a signal as %d.\n"),
                x$p0$periods, x$p0$periods + 1L))
    return(invisible(x))
  }
  cat("\nEvaluate at any h with predict(x, h); plot(x) draws it.\n")
  invisible(x)
}

summary.dorvikCurve <- function(object, points = 11L, ...) {
  points <- .checkWhole(points, "points", lower = 2, upper = 10000)
  steps <- which(object$atom & object$h <= object$hMax)
  firstOf <- steps[!duplicated(object$cluster[steps])]
  below <- pmax(firstOf - 1L, 1L)
  above <- vapply(firstOf, function(j) max(which(object$cluster == object$cluster[j])), 1L)
  jumps <- if (.isSchedule(object$p0)) {
    # On a schedule a step moves the false-alarm probability within it.
    P <- 1 - object$capped / object$runs
    data.frame(h = object$h[firstOf], Pbelow = P[below], Pabove = P[above])
  } else {
    data.frame(h = object$h[firstOf], below = object$ARL[below], above = object$ARL[above])
  }
  .newResult("summary.dorvikCurve", list(header = .curveHeader(object), table = .curveTable(object, points),
                 steps = jumps, pieces = sum(object$h <= object$hMax)))
}

# Where every run ended before the change point the ARL is not defined.
.undefinedNote <- function(x) {
  none <- x$runs == 0L & x$h <= x$hMax
  if (any(none)) {
    cat(sprintf(paste0("\nBelow h = %s every run ended before the change ",
                       "point tau = %d: no ARL there (NA).\n"),
                format(max(x$upper[none]), digits = 6), x$tau))
  }
}

print.summary.dorvikCurve <- function(x, digits = 4L, ...) {
  digits <- .checkDigits(digits)
  cat(x$header, "\n\n", sep = "")
  print(x$table, digits = digits, row.names = FALSE)
  cat(sprintf("\n%d pieces of constant ARL on [0, hMax].\n", x$pieces))
  if (nrow(x$steps) > 0L) {
    cat(sprintf(paste0("True steps (levels of the statistic taken by at least ",
                       "%d runs): %d; the largest:\n"), .atomRuns, nrow(x$steps)))
    if (is.null(x$steps$Pbelow)) {
      big <- x$steps[order(x$steps$above / x$steps$below, decreasing = TRUE), ]
    } else {
      # P(RL <= T) on each side, the largest drops first.
      big <- x$steps[order(x$steps$Pbelow - x$steps$Pabove, decreasing = TRUE), ]
      names(big)[2:3] <- paste(names(x$table)[2L], c("below", "above"))
    }
    print(utils::head(big, 5L), digits = digits, row.names = FALSE)
  } else {
    cat("No true steps: every jump of the estimate moves single runs.\n")
  }
  invisible(x)
}

# ARL against h on a log scale as the step function it is, with its
# pointwise confidence band; an optional target line. On a schedule, what
# a design there asks about instead: the false-alarm probability within
# the schedule, P(RL <= T), against h (the ARL of runs cut at T + 1 says
# little).
plot.dorvikCurve <- function(x, level = 0.95, target = NULL,
                             main = NULL, xlab = "h", ylab = NULL,
                             col = "black", band = "grey85", ...) {
  level <- .checkLevel(level)
  col <- .checkColours(col, "col")
  band <- .checkColours(band, "band")
  if (.isSchedule(x$p0)) {
    return(.plotScheduleCurve(x, level, target, main, xlab, ylab, col, band, ...))
  }
  target <- .checkTarget(target)
  if (is.null(main)) main <- "Estimated ARL curve"
  if (is.null(ylab)) ylab <- "ARL (log scale)"
  keep <- x$h <= x$hMax & x$runs > 0L
  h <- c(x$h[keep], x$hMax)
  z <- stats::qnorm(1 - (1 - level) / 2)
  arl <- x$ARL[keep]
  lo <- pmax(arl - z * x$SE[keep], min(arl) / 2)
  hi <- arl + z * x$SE[keep]
  ylim <- range(lo, hi, target)
  op <- par(las = 1)
  on.exit(par(op))
  plot(range(h), ylim, log = "y", type = "n", main = "", xlab = xlab,
       ylab = ylab, ...)
  title(main = main, line = 2.4)
  .stepBand(h, arl, lo, hi, col = col, band = band)
  .curveLegend("estimated ARL", level, target, "target", col, band)
  invisible(x)
}

# P(RL <= T) against h for a curve on a schedule of T time points: a run
# that did not signal within the schedule is one the curve counts as
# capped (at T + 1), so the probability at each piece is 1 - capped / runs,
# with its Wilson interval at the level (as pRunLength() gives it); the
# target is then a false-alarm probability alpha.
.plotScheduleCurve <- function(x, level, target, main, xlab, ylab, col, band, ...) {
  if (!is.null(target)) {
    target <- .checkNumber(target, "target", lower = 0, upper = 1,
                          lowerInclusive = FALSE, upperInclusive = FALSE)
  }
  nT <- x$p0$periods
  if (is.null(main)) main <- sprintf("False-alarm probability within the schedule (T = %d)", nT)
  if (is.null(ylab)) ylab <- sprintf("P(RL <= %d)", nT)
  keep <- x$h <= x$hMax & x$runs > 0L
  h <- c(x$h[keep], x$hMax)
  runs <- x$runs[keep]
  hits <- runs - x$capped[keep]
  p <- hits / runs
  ci <- .wilson(hits, runs, stats::qnorm(1 - (1 - level) / 2))
  op <- par(las = 1)
  on.exit(par(op))
  plot(range(h), c(0, 1), type = "n", main = "", xlab = xlab, ylab = ylab, ...)
  title(main = main, line = 2.4)
  .stepBand(h, p, ci$lower, ci$upper, col = col, band = band)
  .curveLegend(sprintf("estimated P(RL <= %d)", nT), level, target, "alpha", col, band)
  invisible(x)
}

# The legend of a curve's plot, the estimate, its band and the target
# (named `what`, drawn here as a dashed line), above the plotting region:
# a target line can run anywhere inside it.
.curveLegend <- function(estimate, level, target, what, col, band) {
  labels <- c(estimate, sprintf("%g%% pointwise band", 100 * level))
  lcol <- c(col, band); llty <- c(1, 1); llwd <- c(1.5, 8)
  if (!is.null(target)) {
    abline(h = target, lty = 2, col = "red")
    labels <- c(labels, sprintf("%s %s", what, format(target)))
    lcol <- c(lcol, "red"); llty <- c(llty, 2); llwd <- c(llwd, 1)
  }
  .legendAbove(legend = paste0(labels, "  "), col = lcol, lty = llty,
               lwd = llwd, horiz = TRUE, text.width = NA)
}

# A step function with value y[i], lo[i], hi[i] on [x[i], x[i + 1]) (x one
# longer than y), drawn as a line over its shaded band.
.stepBand <- function(x, y, lo, hi, col = "black", band = "grey85") {
  sx <- rep(x, each = 2L)[-c(1L, 2L * length(x))]
  polygon(c(sx, rev(sx)), c(rep(lo, each = 2L), rev(rep(hi, each = 2L))),
          col = band, border = NA)
  lines(sx, rep(y, each = 2L), col = col, lwd = 1.5)
}
