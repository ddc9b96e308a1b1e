# print(), summary() and plot() for getARL() results; documented in
# man/print.dorvikARL.Rd.

print.dorvikARL <- function(x, ...) {
  .writeReport("getARL", c(x$ARL, x$SE))
  note <- .capNote(x$capped, length(x$runLengths), x$tau, .capOf(x), .sizeOf(x))
  if (!is.null(note)) writeLines(strwrap(note))
  invisible(x)
}

# What the report cannot show: runs that reached the cap count as
# maxRL - tau, so the ARL is then a lower bound, and with every run capped
# the SE of 0 is no measure of precision.
.capNote <- function(capped, nRuns, tau, maxRL = .runCap, n = 1L) {
  if (is.null(capped) || !isTRUE(capped > 0)) return(NULL)
  tau <- if (is.null(tau)) 0L else tau
  if (capped >= nRuns) {
    return(sprintf(paste0(
      "Note: %s reached the cap of %d %s without a ",
      "signal, so the ARL is only a lower bound (the chart's ARL is at ",
      "least %d), and the SE of 0 does not measure its precision."),
      if (nRuns == 1L) "the one run" else sprintf("all %d runs", nRuns),
      maxRL, .capUnit(n), maxRL - tau))
  }
  sprintf(paste0(
    "Note: %d of %d runs (%s%%) reached the cap of %d %s without ",
    "a signal; they count as run length %d, so the ARL is underestimated."),
    capped, nRuns, format(100 * capped / nRuns, digits = 3), maxRL,
    .capUnit(n), maxRL - tau)
}

.summaryProbs <- c(0.05, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95)

summary.dorvikARL <- function(object, ...) {
  rl <- object$runLengths
  .newResult("summary.dorvikARL", list(ARL = object$ARL, SE = object$SE, SDRL = sd(rl),
                 median = median(rl),
                 quantiles = quantile(rl, probs = .summaryProbs, names = TRUE),
                 min = min(rl), max = max(rl),
                 capped = object$capped, capShare = object$capped / length(rl),
                 h = object$h, k = object$k, nRep = object$nRep,
                 tau = object$tau, nCat = .nCat(object$p0),
                 n = .sizeOf(object), maxRL = .capOf(object),
                 inControl = identical(object$p1, object$p0),
                 mix = .mixWords(object$p0)))
}

print.summary.dorvikARL <- function(x, digits = 4L, ...) {
  digits <- .checkDigits(digits)
  cat(sprintf("Category CUSUM run lengths: h = %s, k = %s, d = %d, tau = %d%s, nRep = %d\n",
              format(x$h, digits = digits), format(x$k, digits = digits),
              x$nCat, x$tau,
              if (.sizeOf(x) > 1L) sprintf(", n = %d per time point", x$n) else "",
              x$nRep))
  # What the runs were (as the plot's title says): in control, or after a
  # shift to p1 (from tau on, counted from there); on a case mix, how many
  # profiles it draws from. (Older results lack the fields.)
  if (!is.null(x$inControl)) {
    cat(if (x$inControl) "in control (p1 = p0)" else if (x$tau > 0L)
      sprintf("out of control: p1 from tau = %d on, run lengths counted from there", x$tau)
      else "out of control (p1 != p0)",
      sub("^\n", "; ", x$mix), "\n", sep = "")
  }
  cat(sprintf("ARL = %s (SE %s), SDRL = %s\n", format(x$ARL, digits = digits),
              format(x$SE, digits = digits), format(x$SDRL, digits = digits)))
  cat(sprintf("median = %s, min = %s, max = %s\n", format(x$median),
              format(x$min), format(x$max)))
  cat("Run-length quantiles:\n")
  print(x$quantiles, digits = digits)
  cat(sprintf("Runs that reached the cap of %d %s: %d (%s%%)\n",
              .capOf(x), .capUnit(.sizeOf(x)), x$capped,
              format(100 * x$capShare, digits = digits)))
  invisible(x)
}

# A histogram of the runs that signalled; the runs that reached the cap are
# one bar of their own, right of the cap and labelled "capped", so they
# neither hide in the last bin nor pass for run lengths. The legend sits
# above the plotting region, where it covers nothing.
plot.dorvikARL <- function(x, breaks = "FD", col = "grey85", border = "grey40",
                           main = NULL,
                           xlab = "run length", ylab = "number of runs",
                           xlim = NULL, ylim = NULL, capCol = "#E69F00",
                           arlCol = "#0072B2",
                           what = c("histogram", "cdf", "survival"), ...) {
  if (!is.character(what) || length(what) < 1L ||
      !(what[1L] %in% c("histogram", "cdf", "survival"))) {
    .refuse("what", 'be "histogram", "cdf" or "survival"', what)
  }
  what <- what[1L]
  # Skewed run lengths read better as a distribution on a log time axis.
  if (what != "histogram") {
    args <- list(runLengths(x), what = what, capCol = capCol, ...)
    if (!missing(main)) args$main <- main
    if (!missing(xlab)) args$xlab <- xlab
    if (!missing(ylab)) args$ylab <- ylab
    do.call(plot, args)
    return(invisible(x))
  }
  xlim <- .checkRange(xlim, "xlim")
  ylim <- .checkRange(ylim, "ylim")
  col <- .checkColours(col, "col"); border <- .checkColours(border, "border")
  capCol <- .checkColours(capCol, "capCol"); arlCol <- .checkColours(arlCol, "arlCol")
  if (!(is.function(breaks) || (is.character(breaks) && length(breaks) == 1L && !is.na(breaks)) ||
        (is.numeric(breaks) && length(breaks) >= 1L && all(is.finite(breaks))))) {
    .refuse("breaks", paste0("be a rule's name (such as \"FD\"), a number of bins, ",
                             "finite break points or a function, as for hist()"), breaks)
  }
  rl <- x$runLengths
  tau <- if (is.null(x$tau)) 0L else x$tau
  atCap <- .capOf(x) - tau
  isCapped <- rl >= atCap
  signalled <- rl[!isCapped]
  nCapped <- sum(isCapped)

  bins <- if (length(signalled) > 0L) .histogramBins(signalled, breaks)
  width <- if (is.null(bins)) atCap / 20 else max(diff(bins$breaks))
  capLeft <- max(atCap, bins$breaks) + width / 2
  capMid <- capLeft + width / 2
  if (is.null(xlim)) {
    xlim <- range(bins$breaks, if (is.null(bins)) 0,
                  if (nCapped > 0L) c(capLeft, capLeft + width), x$ARL)
  }
  if (is.null(ylim)) ylim <- c(0, max(bins$counts, nCapped, 1))

  plot.new()
  plot.window(xlim = xlim, ylim = ylim)
  if (!is.null(bins)) {
    b <- bins$breaks
    rect(b[-length(b)], 0, b[-1L], bins$counts, col = col, border = border)
  }
  # Run-length ticks only up to the cap, none colliding with "capped".
  ticks <- graphics::axTicks(1)
  ticks <- ticks[ticks <= atCap]
  if (nCapped > 0L) {
    rect(capLeft, 0, capLeft + width, nCapped, col = capCol, border = border)
    room <- strwidth(format(ticks)) / 2 + strwidth("capped") / 2 +
      strwidth("m")
    ticks <- ticks[ticks + room < capMid]
    axis(1, at = capMid, labels = "capped", tick = FALSE, ...)
  }
  axis(1, at = ticks, ...)
  yTicks <- graphics::axTicks(2)
  axis(2, at = yTicks[yTicks == round(yTicks)], ...)
  abline(v = x$ARL, col = arlCol, lwd = 2)

  pct <- function(n) format(100 * n / length(rl), digits = 3)
  show <- c(TRUE, nCapped > 0L, TRUE)
  labels <- c(sprintf("signalled: %d (%s%%)", length(signalled),
                      pct(length(signalled))),
              sprintf("capped at %d %s: %d (%s%%)", .capOf(x),
                      if (.sizeOf(x) == 1L) "obs." else "time points", nCapped,
                      pct(nCapped)),
              # capped runs count at the cap: the ARL is then a lower bound
              sprintf("ARL = %.1f%s", x$ARL,
                      if (nCapped > 0L) " (a lower bound)" else ""))
  labels <- paste0(labels, c("    ", "    ", ""))
  key <- function(...) {
    legend("bottom", inset = c(0, 1), xpd = NA, bty = "n",
           cex = 0.85, legend = labels[show], pch = c(22, 22, NA)[show],
           pt.bg = c(col, capCol, NA)[show], pt.cex = 2,
           col = c(border, border, arlCol)[show], lty = c(NA, NA, 1)[show],
           lwd = 2, text.width = NA, ...)
  }
  # One row where it fits across the device, else two.
  wide <- key(horiz = TRUE, plot = FALSE)$rect$w * par("pin")[1L] /
    diff(par("usr")[1:2])
  fig <- par("fig"); plt <- par("plt"); din <- par("din")[1L]
  mid <- (fig[1L] + (fig[2L] - fig[1L]) * (plt[1L] + plt[2L]) / 2) * din
  oneRow <- wide <= 2 * min(mid, din - mid)
  if (oneRow) key(horiz = TRUE) else key(ncol = 2L)
  # The title one line higher than usual, above the legend (a little more
  # above two rows).
  if (is.null(main)) main <- .runLengthTitle(x)
  title(main = main, line = par("mgp")[1L] - 0.5 + if (oneRow) 0 else 0.6, ...)
  title(xlab = xlab, ylab = ylab, ...)
  invisible(x)
}

# The histogram bins of the signalled run lengths. A rule such as "FD"
# needs a spread of values; where it cannot give bins (a single run, say)
# Sturges' rule is used.
.histogramBins <- function(x, breaks) {
  bins <- function(b) hist(x, breaks = b, plot = FALSE, warn.unused = FALSE)
  if (is.character(breaks) || is.function(breaks)) {
    tryCatch(bins(breaks), error = function(e) bins("Sturges"))
  } else {
    bins(breaks)
  }
}
