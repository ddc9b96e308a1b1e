# print() and plot() for referenceSize() results. Help page:
# man/referenceSize.Rd.

print.dorvikReferenceSize <- function(x, digits = 3, ...) {
  tab <- x$table
  cat(sprintf(paste0(
    "Reference size for the category CUSUM chart: k = %s, d = %d, target ",
    "arl0 = %s\n"), format(x$k), length(x$p0), format(x$arl0)))
  cat(sprintf(paste0(
    "Plug-in designs: %d references of each size drawn from the planning p0, ",
    "each chart's true in-control ARL from %d runs.\n"), x$nSamples, x$nRep))
  cat(sprintf(paste0(
    "Adjusted limit: coverage %s from %d bootstrap replicates, for a reference ",
    "that matches the planning p0.\n\n"), format(x$coverage), x$nBoot))
  shown <- data.frame(
    m = tab$m, charts = tab$charts,
    "ARL0 5%" = tab$q05, "10%" = tab$q10, "25%" = tab$q25, "50%" = tab$median,
    "< target" = tab$below, "< 90%" = tab$below90,
    "h plug-in" = tab$hPlugin, "h adjusted" = tab$hAdjusted,
    "ARL0 adj." = tab$arl0Adjusted, check.names = FALSE)
  if (!is.null(x$p1)) {
    shown[["ARL1 plug-in"]] <- tab$arl1Plugin
    shown[["ARL1 adj."]] <- tab$arl1Adjusted
  }
  print(format(shown, digits = digits), row.names = FALSE)
  cat("\n")
  for (i in seq_len(nrow(tab))) cat(.referenceSentence(tab[i, ], x), "\n", sep = "")
  invisible(x)
}

# "With m = 500, 10% of plug-in charts have ARL0 below 240 (...); the
# adjusted limit gives ARL0 520 at an ARL1 12% longer."
.referenceSentence <- function(r, x) {
  f <- function(v) format(signif(v, 3), big.mark = ",")
  first <- sprintf(paste0(
    "With m = %s, 10%% of plug-in charts have ARL0 below %s, and %s%% more ",
    "than 10%% below the target %s"), format(r$m), f(r$q10),
    format(round(100 * r$below90)), format(x$arl0))
  arl1 <- if (!is.null(x$p1) && is.finite(r$arl1Plugin) && r$arl1Plugin > 0) {
    change <- 100 * (r$arl1Adjusted / r$arl1Plugin - 1)
    sprintf(" at an ARL1 %s%% %s (%s against %s)", format(round(abs(change))),
            if (change >= 0) "longer" else "shorter", f(r$arl1Adjusted),
            f(r$arl1Plugin))
  } else ""
  sprintf("%s; the adjusted limit h = %s (plug-in %s) gives ARL0 %s%s.", first,
          format(r$hAdjusted, digits = 4), format(r$hPlugin, digits = 4),
          f(r$arl0Adjusted), arl1)
}

# Left: the true in-control ARL of the plug-in charts per reference size
# (box plots, log scale) with the target and the adjusted limit's ARL0.
# Right (with p1): the out-of-control ARL of both limits with 95% error bars.
plot.dorvikReferenceSize <- function(x, main = NULL, ...) {
  tab <- x$table
  two <- !is.null(x$p1)
  if (two) {
    op <- par(mfrow = c(1L, 2L))
    on.exit(par(op), add = TRUE)
  }
  ok <- !is.na(x$samples$arl0)
  groups <- factor(x$samples$m[ok], levels = tab$m)
  values <- x$samples$arl0[ok]
  ylim <- range(values, tab$arl0Adjusted, x$arl0, na.rm = TRUE)
  ylim[2L] <- ylim[2L] * max(4, (ylim[2L] / ylim[1L])^0.75)   # room for the legend
  graphics::boxplot(values ~ groups, log = "y", ylim = ylim,
                    xlab = "reference size m", ylab = "true in-control ARL (log scale)",
                    main = if (is.null(main)) "True ARL0, p0 estimated" else main,
                    col = "grey90", border = "grey40", outcex = 0.6,
                    outcol = "grey50", ...)
  abline(h = x$arl0, lty = 2, col = "red")
  segments(seq_len(nrow(tab)) - 0.3, tab$q10, seq_len(nrow(tab)) + 0.3, tab$q10,
           col = "darkorange", lwd = 2)
  points(seq_len(nrow(tab)), tab$arl0Adjusted, pch = 19, col = "blue", cex = 1.2)
  legend("topleft", bty = "n", cex = 0.8, inset = 0.01,
         legend = c(sprintf("plug-in limits, %d references per m", x$nSamples),
                    "10% of plug-in charts below this ARL0",
                    sprintf("target arl0 = %s", format(x$arl0)),
                    sprintf("adjusted limit (coverage %s), exact p0", format(x$coverage))),
         pch = c(22, NA, NA, 19), pt.bg = c("grey90", NA, NA, NA),
         pt.cex = c(1.6, 1, 1, 1.2), col = c("grey40", "darkorange", "red", "blue"),
         lty = c(NA, 1, 2, NA), lwd = c(NA, 2, 1, NA))
  if (two) {
    lo <- c(tab$arl1Plugin - 1.96 * tab$SE1Plugin, tab$arl1Adjusted - 1.96 * tab$SE1Adjusted)
    hi <- c(tab$arl1Plugin + 1.96 * tab$SE1Plugin, tab$arl1Adjusted + 1.96 * tab$SE1Adjusted)
    ylim <- range(lo, hi, na.rm = TRUE)
    ylim[2L] <- ylim[2L] + 0.45 * diff(ylim) + 1e-9
    at <- seq_len(nrow(tab))
    plot(at, tab$arl1Plugin, type = "n", xlim = c(0.5, nrow(tab) + 0.5), ylim = ylim,
         xaxt = "n", xlab = "reference size m", ylab = "out-of-control ARL at p1",
         main = "ARL1: the price of the guarantee")
    axis(1, at = at, labels = tab$m)
    off <- 0.08
    arrows(at - off, tab$arl1Plugin - 1.96 * tab$SE1Plugin, at - off,
           tab$arl1Plugin + 1.96 * tab$SE1Plugin, angle = 90, code = 3,
           length = 0.03, col = "grey40")
    arrows(at + off, tab$arl1Adjusted - 1.96 * tab$SE1Adjusted, at + off,
           tab$arl1Adjusted + 1.96 * tab$SE1Adjusted, angle = 90, code = 3,
           length = 0.03, col = "blue")
    points(at - off, tab$arl1Plugin, pch = 1, col = "grey20")
    points(at + off, tab$arl1Adjusted, pch = 19, col = "blue")
    legend("topleft", bty = "n", cex = 0.85, inset = 0.01,
           legend = c("plug-in limit", "adjusted limit", "95% error bar"),
           pch = c(1, 19, NA), lty = c(NA, NA, 1), col = c("grey20", "blue", "grey40"))
  }
  invisible(x)
}
