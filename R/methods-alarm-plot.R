# plot() of a false-alarm search: the in-control P(RL <= within) against h
# from the search's runs, on a log scale (it falls by decades), with a
# pointwise 95% Wilson band, the levels the runs were continued to, the
# target alpha and the returned h (and a true step across the target). The
# legend sits above the plotting region, where it hides nothing.
plot.dorvikAlarmSearch <- function(x, main = NULL, xlab = "h",
                                   ylab = NULL, ...) {
  # A search stopped before it found h: its ARL curve so far.
  if (is.na(x$h)) return(NextMethod())
  cv <- x$curve
  N <- cv$nRep
  top <- max(x$history$h, x$h)
  keep <- cv$h <= top
  h <- c(cv$h[keep], top)
  hits <- .alarmHits(cv$paths, x$within, cv$h[keep])
  ci <- .wilson(hits, N, stats::qnorm(0.975))
  floorP <- 0.5 / N               # where a probability of 0 is drawn
  p <- pmax(hits / N, floorP)
  lo <- pmax(ci$lower, floorP)
  hi <- pmax(ci$upper, floorP)
  if (is.null(main)) main <- sprintf("hSearch: P(RL <= %d) in control against h", x$within)
  if (is.null(ylab)) ylab <- sprintf("P(RL <= %d) (log scale)", x$within)
  ylim <- range(lo, hi, x$alpha)
  labels <- c(sprintf("estimated P(RL <= %d) (one set of runs)", x$within), "95% pointwise band",
              sprintf("target alpha = %s", format(x$alpha)),
              sprintf("h = %s: P = %.4f, arl0 >= %.1f", format(x$h, digits = 7),
                      x$falseAlarm, x$arl0),
              "levels the runs were continued to")
  col <- c("black", "grey85", "red", "blue", "grey40")
  lty <- c(1, 1, 2, 3, NA); lwd <- c(1.5, 8, 1, 1, NA); pch <- c(NA, NA, NA, 19, 124)
  # A true step across the target, marked as on the ARL plot: the
  # probability just below the jump (the piece before it) and above.
  step <- identical(x$status, "step") && isTRUE(is.finite(x$stepAt))
  if (step) {
    hb <- max(cv$h[cv$h < x$stepAt])
    pb <- .alarmHits(cv$paths, x$within, hb) / N
    labels <- c(labels, sprintf("true step at h = %.4g: P %.4f below, %.4f above",
                                x$stepAt, pb, x$falseAlarm))
    col <- c(col, "darkorange"); lty <- c(lty, NA); lwd <- c(lwd, NA); pch <- c(pch, 6)
  }
  key <- .legendTop(labels, col = col, lty = lty, lwd = lwd, pch = pch)
  op <- par(mar = c(par("mar")[1:2], key$titleLine + 1.4, par("mar")[4L]))
  on.exit(par(op))
  plot(range(h), ylim, log = "y", type = "n", main = "", xlab = xlab,
       ylab = ylab, ...)
  .fitTitle(main = main, line = key$titleLine)
  .stepBand(h, p, lo, hi)
  levels <- x$history$h[-nrow(x$history)]
  axis(1, at = levels, labels = FALSE, tcl = 0.4, col.ticks = "grey40")
  abline(h = x$alpha, lty = 2, col = "red")
  abline(v = x$h, lty = 3, col = "blue")
  points(x$h, max(x$falseAlarm, floorP), pch = 19, col = "blue")
  if (step) points(x$stepAt, max(pb, floorP), pch = 6, col = "darkorange", cex = 1.3)
  key$draw()
  invisible(x)
}
