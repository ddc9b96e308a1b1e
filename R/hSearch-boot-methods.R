# What print() and plot() add for an adjusted hSearch() result (one with
# reference =): the adjusted and the plug-in limit, and the bootstrap
# replicates' limits. Called from the methods in R/search-methods.R.

.printAdjusted <- function(x) {
  q <- stats::quantile(x$boot$h, c(0.05, 0.25, 0.5, 0.75, 0.95), type = 1,
                       names = FALSE)
  fmt <- function(v) format(v, digits = 6)
  cat(sprintf("Limit adjusted for p0 estimated from m = %s reference observations%s:\n",
              format(x$m), if (x$pseudo > 0) sprintf(" (pseudo-count %s)", format(x$pseudo)) else ""))
  cat(sprintf("  adjusted h = %s: in-control ARL %s (SE %s) if the data follow the estimate\n",
              fmt(x$h), format(x$arl0, digits = 5), format(x$SE, digits = 3)))
  cat(sprintf("  plug-in  h = %s: in-control ARL %s (SE %s) if the data follow the estimate\n",
              fmt(x$hPlugin), format(x$arl0Plugin, digits = 5), format(x$SEPlugin, digits = 3)))
  cat(sprintf(paste0("  the chart's true in-control ARL is at least %s with probability ",
                     "about %s over the reference sample\n"),
              format(x$target), format(x$coverage)))
  cat(sprintf("  %d bootstrap replicates of %d runs; their limits: %s\n", x$nBoot,
              x$nRepBoot, paste(sprintf("%s%% %s", c(5, 25, 50, 75, 95),
                                        format(q, digits = 5)), collapse = ", ")))
  extra <- c(if (x$emptyBoot > 0L) sprintf("%d with an empty category", x$emptyBoot),
             if (any(!x$boot$reached)) sprintf("%d that cannot reach the target",
                                               sum(!x$boot$reached)))
  if (length(extra)) cat(sprintf("  replicates: %s\n", paste(extra, collapse = ", ")))
  invisible(x)
}

# Two panels: the curve at the estimate with both limits, and the empirical
# distribution of the replicates' limits with the coverage level.
.plotAdjusted <- function(x, main, xlab, ylab, ...) {
  op <- par(mfrow = c(1L, 2L))
  on.exit(par(op), add = TRUE)
  curve <- x
  curve$adjusted <- FALSE
  curve$status <- "adjusted"   # a step at the plug-in limit is not the returned h's
  plot.dorvikHSearch(curve, main = main, xlab = xlab, ylab = ylab, ...)
  abline(v = x$hPlugin, lty = 3, col = "grey40")
  points(x$hPlugin, x$arl0Plugin, pch = 1, col = "grey20")
  legend("bottomright", bty = "n", cex = 0.85, inset = 0.01, lty = 3, pch = 1,
         col = "grey20", legend = sprintf("plug-in h = %s: ARL %.1f",
                                          format(x$hPlugin, digits = 6), x$arl0Plugin))
  h <- sort(x$boot$h[is.finite(x$boot$h)])
  share <- seq_along(h) / x$nBoot
  xlim <- range(h, x$h, x$hPlugin)
  plot(xlim, c(0, 1), type = "n", xlab = xlab,
       ylab = "share of replicates with a limit <= h",
       main = "Bootstrap replicates' limits")
  lines(c(xlim[1L], rep(h, each = 2L)),
        c(0, 0, rep(share[-length(share)], each = 2L), share[length(share)]))
  graphics::rug(h, col = "grey50")
  abline(h = x$coverage, lty = 2, col = "red")
  abline(v = x$h, lty = 3, col = "blue")
  abline(v = x$hPlugin, lty = 3, col = "grey40")
  # The ECDF rises at the left and stays high: the lower right is free.
  legend("bottomright", bty = "n", cex = 0.85, inset = c(0.01, 0.06),
         legend = c(sprintf("%d replicates (ECDF, rug)", x$nBoot),
                    sprintf("coverage %s", format(x$coverage)),
                    sprintf("adjusted h = %s", format(x$h, digits = 6)),
                    sprintf("plug-in h = %s", format(x$hPlugin, digits = 6))),
         col = c("black", "red", "blue", "grey40"), lty = c(1, 2, 3, 3))
  invisible(x)
}
