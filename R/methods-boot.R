# print() and plot() of an adjusted hSearch() result (one with reference =
# or model =): the search's report (R/methods-search.R), then the adjusted
# and the plug-in limit, and the bootstrap replicates' needed in-control ARL
# at the estimate.

# An adjusted limit's own lines give its SEs.
print.dorvikAdjustedSearch <- function(x, ...) {
  .hSearchReport(x)
  .printAdjusted(x)
  .methodLine(x)
  .writeStep(x)
  if (inherits(x, "dorvikAlarmSearch")) .writeNote(.arl0LowerNote(x$within))
  invisible(x)
}

# An adjusted ARL design: its two panels; an adjusted false-alarm design is
# drawn as a false-alarm search.
plot.dorvikAdjustedSearch <- function(x, main = "hSearch: in-control ARL against h",
                                      xlab = "h", ylab = "in-control ARL (log scale)",
                                      ...) {
  if (inherits(x, "dorvikAlarmSearch")) return(NextMethod())
  .plotAdjusted(x, main, xlab, ylab, ...)
}

.printAdjusted <- function(x) {
  q <- if (is.null(x$fit) || is.na(x$fit$median)) {
    stats::quantile(x$boot$ratio, c(0.1, 0.5), type = 1, names = FALSE, na.rm = TRUE)
  } else c(x$fit$lower, x$fit$median)
  if (inherits(x, "dorvikRiskSearch")) {
    cat(sprintf("Limit adjusted for risk profiles of %d cases from a model fitted to %s reference cases:\n",
                x$cases, format(x$m)))
  } else {
    cat(sprintf("Limit adjusted for p0 estimated from m = %s reference observations%s:\n",
                format(x$m), if (x$pseudo > 0) sprintf(" (pseudo-count %s)", format(x$pseudo)) else ""))
  }
  where <- if (inherits(x, "dorvikRiskSearch")) "the fit" else "the estimate"
  cat(sprintf("  adjusted h = %s, in-control ARL %s (SE %s) at %s\n",
              format(x$h, digits = 6), format(x$arl0, digits = 5), format(x$SE, digits = 3),
              where))
  cat(sprintf("  plug-in  h = %s, in-control ARL %s (SE %s) at %s\n",
              format(x$hPlugin, digits = 6), format(x$arl0Plugin, digits = 5),
              format(x$SEPlugin, digits = 3), where))
  if (!inherits(x, "dorvikAlarmSearch")) {
    # What the adjusted h must give at the estimate (it gives the ARL above,
    # at or over it).
    cat(sprintf("  raised target at %s: %s (the target %s x the ratio %s below)\n",
                where, format(x$target * max(1, x$ratio), digits = 5), format(x$target),
                format(max(1, x$ratio), digits = 3)))
    cat(sprintf("  true in-control ARL >= %s with probability about %s over the reference\n",
                format(x$target), format(x$coverage)))
  } else {
    cat(sprintf(paste0("  P(RL <= %d) at the estimate: %s adjusted (at most %s), %s plug-in\n",
                       "  true P(RL <= %d) <= %s with probability about %s over the reference\n"),
                x$within, format(x$falseAlarm, digits = 3), format(x$alphaAdjusted, digits = 3),
                format(x$falseAlarmPlugin, digits = 3), x$within, format(x$alpha),
                format(x$coverage)))
  }
  if (inherits(x, "dorvikPosteriorSearch")) {
    # Draws of p0 from its posterior (R/design-rare.R): the limit each needs.
    q <- stats::quantile(x$boot$ratio, c(0.1, 0.5), type = 1, names = FALSE, na.rm = TRUE)
    cat(sprintf(paste0("  %d draws of p0 from its posterior given the counts (Dirichlet, counts + %s),\n",
                       "    %d runs each: the limit each needs, as in-control ARL at the estimate\n",
                       "    over the target %s (10%%), %s (50%%), %s (%s%%, used)\n"),
                x$nBoot, format(x$prior), x$nRepBoot, format(q[1L], digits = 3),
                format(q[2L], digits = 3), format(x$ratio, digits = 3),
                format(100 * x$coverage)))
    return(invisible(x))
  }
  nFit <- if (is.null(x$nFit)) x$nBoot else x$nFit
  cat(sprintf(paste0("  %d bootstrap references, %d simulated at nRepBoot = %d each: in-control ARL\n",
                     "    needed at the estimate over the target %s (10%%), %s (50%%), %s (%s%%, used)\n"),
              x$nBoot, nFit, x$nRepBoot, format(q[1L], digits = 3), format(q[2L], digits = 3),
              format(x$ratio, digits = 3), format(100 * x$coverage)))
  if (!is.null(x$fit) && !is.na(x$fit$residualSD)) {
    cat(sprintf(paste0("  log ratio fitted on the estimate: R-squared %s, residual SD %s ",
                       "(Monte Carlo noise about %s)\n"),
                format(x$fit$R2, digits = 3), format(x$fit$residualSD, digits = 2),
                format(x$fit$noiseSD, digits = 2)))
  }
  lost <- if (is.null(x$lostBoot)) 0L else x$lostBoot
  extra <- c(if (x$redrawnBoot > 0L) {
               sprintf("%d drawn again (no chart from them%s)", x$redrawnBoot,
                       if (lost > 0L) sprintf("; %d of them refits that lost a category", lost) else "")
             },
             if (x$emptyBoot > 0L) sprintf("%d with an empty category", x$emptyBoot),
             if (any(!x$boot$reached)) sprintf("%d that cannot reach the target",
                                               sum(!x$boot$reached)))
  if (length(extra)) cat(sprintf("  bootstrap references: %s\n", paste(extra, collapse = ", ")))
  invisible(x)
}

# Two panels: the curve at the estimate with both limits, and the empirical
# distribution of the in-control ARL at the estimate that the replicates
# need, with the coverage level and the raised target.
.plotAdjusted <- function(x, main, xlab, ylab, ...) {
  op <- par(mfrow = c(1L, 2L))
  on.exit(par(op), add = TRUE)
  # Both panels' titles, and their axis titles, at one size: the largest
  # at which the longest fits its panel (the right panel's axis title in
  # two lines where one is too long).
  # (draws of p0 from its posterior in place of bootstrap references: so named)
  posterior <- inherits(x, "dorvikPosteriorSearch")
  right <- list(main = if (posterior) "Posterior draws of p0" else "Bootstrap replicates",
                xlab = "in-control ARL needed at the estimate (log scale)")
  # (room: what .fitTitle() leaves a title centred on a plotting region
  # whose left margin is wider than its right)
  room <- 0.74 * par("fin")[1L]
  if (strwidth(right$xlab, units = "inches", cex = par("cex.lab")) > room) {
    right$xlab <- "in-control ARL needed\nat the estimate (log scale)"
  }
  par(cex.main = .commonCex(c(main, right$main), room, par("cex.main"), font = par("font.main")),
      cex.lab = .commonCex(c(xlab, ylab, strsplit(right$xlab, "\n")[[1L]]), room,
                           par("cex.lab")))
  # The references' fitted ratios where there is a fit, else the simulated
  # replicates' own; the latter as a rug.
  own <- x$target * x$boot$ratio[is.finite(x$boot$ratio) & x$boot$ratio > 0]
  fitted <- if (is.null(x$fit)) NULL else x$fit$fitted
  need <- sort(if (is.null(fitted)) own else x$target * fitted)
  share <- seq_along(need) / (if (is.null(fitted)) nrow(x$boot) else length(need))
  raised <- x$target * max(1, x$ratio)
  xlim <- range(need, own, x$target, raised)
  labels <- c(if (is.null(fitted)) sprintf("%d %s (ECDF, rug)", nrow(x$boot),
                                           if (posterior) "draws" else "replicates") else
                c(sprintf("%d references, fitted (ECDF)", length(need)),
                  sprintf("%d simulated (rug)", nrow(x$boot))),
              sprintf("coverage %s", format(x$coverage)),
              # What the adjusted h must give at the estimate, not what it
              # gives (the left panel's ARL at h, at or above it).
              sprintf("raised target %s (%s x %s)", format(raised, digits = 4),
                      format(x$target), format(max(1, x$ratio), digits = 3)),
              sprintf("plug-in: the target %s", format(x$target)))
  rug <- !is.null(fitted)
  col <- c("black", if (rug) "grey50", "red", "blue", "grey20")
  lty <- c(1, if (rug) NA, 2, 3, 4)
  lwd <- c(1, if (rug) NA, 1, 1, 1.5)
  pch <- c(NA, if (rug) 124, NA, NA, NA)
  key <- .legendTop(labels, col = col, lty = lty, lwd = lwd, pch = pch)
  curve <- x
  curve$status <- "adjusted"   # a step at the plug-in limit is not the returned h's
  # The curve ends at the adjusted h: a margin on the right keeps its point
  # off the frame.
  top <- max(x$curve$h[x$curve$h <= max(x$history$h, x$h)], x$h)
  args <- list(...)
  if (is.null(args$xlim)) args$xlim <- c(x$curve$h[1L], top * 1.06)
  plugin <- list(labels = sprintf("plug-in h = %s: ARL %.1f", format(x$hPlugin, digits = 6),
                                  x$arl0Plugin),
                 col = "grey20", lty = 4, lwd = 1.5, pch = 21, bg = "white",
                 draw = function() {
                   abline(v = x$hPlugin, lty = 4, lwd = 1.5, col = "grey20")
                   points(x$hPlugin, x$arl0Plugin, pch = 21, bg = "white",
                          col = "black", cex = 1.2)
                 })
  top3 <- do.call(.plotHCurve, c(list(curve, main = main, xlab = xlab, ylab = ylab,
                                      extra = plugin, minTop = key$titleLine + 1.4), args))
  # The left panel's top margin, so that both plotting regions line up.
  mar <- par("mar")
  par(mar = c(mar[1L], 4.6, top3, mar[4L]), las = 1)
  plot(xlim, c(0, 1), type = "n", log = "x", xaxt = "n", xlab = "",
       ylab = if (posterior) "cumulative share of draws" else "cumulative share of replicates", main = "")
  .fitTitle(main = right$main, xlab = right$xlab, line = top3 - 1.4)
  .logAxis(10^par("usr")[1:2])
  lines(c(xlim[1L], rep(need, each = 2L)),
        c(0, 0, rep(share[-length(share)], each = 2L), share[length(share)]))
  graphics::rug(own, col = "grey50")
  abline(h = x$coverage, lty = 2, col = "red")
  abline(v = raised, lty = 3, col = "blue")
  abline(v = x$target, lty = 4, lwd = 1.5, col = "grey20")
  # With a fit, the fitted references (the ECDF) and the replicates
  # simulated (the rug) are two entries, each short enough for a panel.
  key$draw()
  invisible(x)
}
