# plot() of a false-alarm search: the in-control P(RL <= within) against h
# from the search's runs, on a log scale (it falls by decades), with a
# pointwise 95% Wilson band, the levels the runs were continued to, the
# target alpha and the returned h (and a true step across the target). The
# curve falls from the upper left, so the legend goes to the lower left,
# below a margin kept free for it.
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
  ylim[1L] <- ylim[1L] / (ylim[2L] / ylim[1L])^0.35   # room for the legend
  plot(range(h), ylim, log = "y", type = "n", main = main, xlab = xlab,
       ylab = ylab, ...)
  .stepBand(h, p, lo, hi)
  levels <- x$history$h[-nrow(x$history)]
  axis(1, at = levels, labels = FALSE, tcl = 0.4, col.ticks = "grey40")
  abline(h = x$alpha, lty = 2, col = "red")
  abline(v = x$h, lty = 3, col = "blue")
  points(x$h, max(x$falseAlarm, floorP), pch = 19, col = "blue")
  labels <- c(sprintf("estimated P(RL <= %d) (one set of runs)", x$within), "95% pointwise band",
              sprintf("target alpha = %s", format(x$alpha)),
              sprintf("h = %s: P = %.4f, arl0 >= %.1f", format(x$h, digits = 7),
                      x$falseAlarm, x$arl0),
              "levels the runs were continued to")
  col <- c("black", "grey85", "red", "blue", "grey40")
  lty <- c(1, 1, 2, 3, NA); lwd <- c(1.5, 8, 1, 1, NA); pch <- c(NA, NA, NA, 19, 124)
  # A true step across the target, marked as on the ARL plot: the
  # probability just below the jump (the piece before it) and above.
  if (identical(x$status, "step") && isTRUE(is.finite(x$stepAt))) {
    hb <- max(cv$h[cv$h < x$stepAt])
    pb <- .alarmHits(cv$paths, x$within, hb) / N
    points(x$stepAt, max(pb, floorP), pch = 6, col = "darkorange", cex = 1.3)
    labels <- c(labels, sprintf("true step at h = %.4g: P %.4f below, %.4f above",
                                x$stepAt, pb, x$falseAlarm))
    col <- c(col, "darkorange"); lty <- c(lty, NA); lwd <- c(lwd, NA); pch <- c(pch, 6)
  }
  legend("bottomleft", legend = labels, col = col, lty = lty, lwd = lwd,
         pch = pch, bty = "n", inset = 0.01,
         cex = .legendCex(0.85, legend = labels, lty = lty, lwd = lwd, pch = pch))
  invisible(x)
}
