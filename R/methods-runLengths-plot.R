# plot() of a run-length distribution: the ECDF P(RL <= m) (or the survival
# P(RL > m)) against m on a log axis, where skewed run lengths, from the
# first observation to the cap, are all readable; a pointwise Wilson band,
# the median and the ARL marked, and the runs that reached the cap shown
# as a bar of their own at the right end. The legend goes to the corner the
# curve leaves free.
plot.dorvikRunLengths <- function(x, what = c("cdf", "survival"),
                                  level = 0.95, main = NULL,
                                  xlab = "run length m (log scale)",
                                  ylab = NULL, col = "black", band = "grey85",
                                  capCol = "#E69F00", ...) {
  what <- match.arg(what)
  level <- .checkNumber(level, "level", lower = 0, upper = 1,
                       lowerInclusive = FALSE, upperInclusive = FALSE)
  rl <- x$lengths
  n <- length(rl)
  signalled <- rl[rl < x$cappedAt]
  # The steps of the ECDF among the runs that signalled; a run of length 0
  # (a signal at tau) is drawn at m = 1, the axis' first value.
  m <- sort(unique(pmax(signalled, 1)))
  if (length(m) == 0L) m <- 1
  hits <- vapply(m, function(v) sum(rl <= v), 0)
  ci <- .wilson(hits, n, stats::qnorm(1 - (1 - level) / 2))
  p <- hits / n
  lo <- ci$lower; hi <- ci$upper
  if (what == "survival") {
    p <- 1 - p
    lo <- 1 - ci$upper; hi <- 1 - ci$lower
  }
  capShare <- x$capped / n
  xmax <- max(m, if (x$capped > 0L) x$cappedAt) * if (x$capped > 0L) 1.6 else 1.15
  xlim <- c(1, max(xmax, 10))
  if (is.null(main)) main <- .runLengthTitle(x)
  if (is.null(ylab)) ylab <- if (what == "cdf") "P(RL <= m)" else "P(RL > m)"
  plot(xlim, c(0, 1), log = "x", type = "n", main = main, xlab = xlab,
       ylab = ylab, xaxt = "n", ...)
  .logAxis(xlim)
  # The step function from m = 1 to the last signal (on to the cap, where
  # runs were capped), with its band.
  xs <- c(m, if (x$capped > 0L) max(x$cappedAt, max(m) * 1.0001) else max(m) * 1.0001)
  .stepBand(xs, p, lo, hi, col = col, band = band)
  abline(h = c(0, 1), col = "grey70", lty = 3)
  arl <- .arlSE(rl)$ARL
  med <- stats::quantile(rl, 0.5, type = 1, names = FALSE)
  abline(v = max(arl, 1), col = "#0072B2", lwd = 2)
  abline(v = max(med, 1), col = "#009E73", lty = 2, lwd = 2)
  labels <- c(sprintf("%s (%d runs)", ylab, n),
              sprintf("%g%% pointwise band", 100 * level),
              sprintf("ARL = %.1f%s", arl, if (x$capped > 0L) " (a lower bound)" else ""), sprintf("median = %s", format(med)))
  lcol <- c(col, band, "#0072B2", "#009E73")
  llty <- c(1, 1, 1, 2); llwd <- c(1.5, 8, 2, 2); pch <- c(NA, NA, NA, NA)
  if (x$capped > 0L) {
    # The capped runs: the share of the axis the ECDF never climbs (or the
    # survival never leaves), as a bar at the cap.
    bottom <- if (what == "cdf") 1 - capShare else 0
    rect(x$cappedAt, bottom, x$cappedAt * 1.35, bottom + capShare, col = capCol,
         border = NA)
    abline(v = x$cappedAt, col = capCol, lty = 3)
    labels <- c(labels, sprintf("capped at %d: %d runs (%s%%)", .capOf(x),
                                x$capped, format(100 * capShare, digits = 3)))
    lcol <- c(lcol, capCol); llty <- c(llty, 1); llwd <- c(llwd, 8)
    pch <- c(pch, NA)
  }
  # The curve rises (falls) from left to right: the upper left (lower
  # left) corner is free unless it is already high (low) at the left.
  early <- p[1L]
  corner <- if (what == "cdf") {
    if (early < 0.5) "topleft" else "bottomright"
  } else {
    if (early > 0.5) "bottomleft" else "topright"
  }
  legend(corner, legend = labels, col = lcol, lty = llty, lwd = llwd,
         bty = "n", inset = 0.02, cex = 0.85, bg = "white")
  invisible(x)
}

# The default title of a run-length plot: the chart (h, k), and the change
# point where there is one.
.runLengthTitle <- function(x) {
  tau <- if (is.null(x$tau)) 0L else x$tau
  sprintf("Run-length distribution at h = %s (k = %s, %s)",
          format(x$h, digits = 5), format(x$k, digits = 4),
          if (identical(x$p1, x$p0)) "in control"
          else if (tau > 0L) sprintf("shift after tau = %d", tau)
          else "out of control")
}

# Ticks of a log axis at 1, 2, 5 times powers of ten (fewer where they
# would crowd).
.logAxis <- function(xlim, side = 1L) {
  ticks <- .logTicks(xlim)
  if (length(ticks) < 2L) ticks <- graphics::axTicks(side)   # a narrow range
  axis(side, at = ticks, labels = .logLabels(ticks))
  invisible(ticks)
}
.logTicks <- function(lim) {
  pow <- 10^(floor(log10(lim[1L])):ceiling(log10(lim[2L])))
  ticks <- sort(c(pow, 2 * pow, 5 * pow))
  ticks <- ticks[ticks >= lim[1L] & ticks <= lim[2L]]
  if (length(ticks) > 12L) ticks <- pow[pow >= lim[1L] & pow <= lim[2L]]
  # Within about a decade 1-2-5 leaves two ticks or fewer: 1-2-3-5-7 then.
  if (length(ticks) < 3L) {
    more <- sort(c(pow, 2 * pow, 3 * pow, 5 * pow, 7 * pow))
    more <- more[more >= lim[1L] & more <= lim[2L]]
    if (length(more) >= 3L) ticks <- more
  }
  ticks
}
.logLabels <- function(ticks) {
  format(ticks, scientific = FALSE, big.mark = ",", trim = TRUE, drop0trailing = TRUE)
}

# An empty plot with a log y axis over ylim whose labels (horizontal) and
# title both fit the left margin, widened as they need: plain numbers, or
# the powers of ten written as such where plain ones would take too much
# of the figure's width ("100,000" leaves the axis title no room beside it
# in the default margin, and a margin widened for it narrows one of two
# panels). The caller restores par("mar").
.logYPlot <- function(x, ylim, xlab, ylab, ...) {
  mar <- par("mar")
  cex <- par("cex") * par("cex.axis")
  lineFor <- function(labels) {
    par("mgp")[2L] + max(strwidth(labels, units = "inches", cex = cex)) / par("csi") + 0.8
  }
  ticks <- .logTicks(ylim)
  narrow <- length(ticks) < 2L     # R's own ticks, once the plot is set up
  labels <- .logLabels(if (narrow) signif(ylim, 3) else ticks)
  line <- lineFor(labels)
  pow <- 10^(ceiling(log10(ylim[1L])):floor(log10(ylim[2L])))
  # Plain numbers while the margin they need takes at most 8% of the
  # figure's width from the plot.
  if (!narrow && (line + 1.3 - mar[2L]) * par("csi") > 0.08 * par("fin")[1L] &&
      length(pow) >= 2L) {
    ticks <- pow
    labels <- as.expression(lapply(log10(pow), function(e) bquote(10^.(e))))
    line <- lineFor(labels)
  }
  par(mar = c(mar[1L], max(mar[2L], line + 1.3), mar[3L], mar[4L]))
  plot(x, ylim, log = "y", type = "n", main = "", xlab = xlab, ylab = "",
       yaxt = "n", ...)
  if (narrow) {
    ticks <- graphics::axTicks(2L)
    labels <- .logLabels(ticks)
  }
  axis(2L, at = ticks, labels = labels)
  title(ylab = ylab, line = line)
}
