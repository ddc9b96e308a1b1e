# print() and plot() for referenceSize() results. Help page:
# man/referenceSize.Rd.

print.dorvikReferenceSize <- function(x, digits = 3, ...) {
  tab <- x$table
  say <- function(...) writeLines(strwrap(paste0(...), width = getOption("width")))
  say(sprintf("Reference size for the category CUSUM chart: k = %s, d = %d, target arl0 = %s",
              format(x$k), length(x$p0), format(x$arl0)))
  say(sprintf(paste0(
    "%d references of each size drawn from the planning p0; each chart's true ",
    "in-control ARL from %d runs. Adjusted limits: the in-control ARL at the ",
    "estimate raised by the ratio of a bootstrap (coverage %s, %d replicates) ",
    "for a reference that matches p0."), x$nSamples, x$nRep,
    format(x$coverage), x$nBoot))
  cat("\n")
  shown <- data.frame(
    m = tab$m, charts = tab$charts,
    "plug-in 10%" = tab$q10, "50%" = tab$median, "< 90% target" = tab$below90,
    ratio = tab$ratio, "adjusted 10%" = tab$q10Adjusted,
    "50% " = tab$medianAdjusted, ">= target" = tab$covered, check.names = FALSE)
  if (!is.null(x$p1)) {
    shown[["ARL1 plug-in"]] <- tab$arl1Plugin
    shown[["ARL1 adj."]] <- tab$arl1Adjusted
  }
  .printBlocks(format(shown, digits = digits))
  cat("\n")
  for (i in seq_len(nrow(tab))) say(.referenceSentence(tab[i, ], x))
  invisible(x)
}

# A table too wide for the console in blocks of columns, each led by the
# first column (m), so that every row of every block says its size.
.printBlocks <- function(tab, width = getOption("width")) {
  wide <- vapply(seq_along(tab), function(j) {
    max(nchar(c(names(tab)[j], tab[[j]]), type = "width")) + 1L
  }, 0L)
  blocks <- list(); current <- integer(0); used <- wide[1L]
  for (j in seq_along(tab)[-1L]) {
    if (length(current) && used + wide[j] > width) {
      blocks <- c(blocks, list(current)); current <- integer(0); used <- wide[1L]
    }
    current <- c(current, j); used <- used + wide[j]
  }
  blocks <- c(blocks, list(current))
  for (b in seq_along(blocks)) {
    if (b > 1L) cat("\n")
    print(tab[, c(1L, blocks[[b]]), drop = FALSE], row.names = FALSE)
  }
}

# "With m = 500, 10% of plug-in charts have ARL0 below 240 (...); adjusted
# charts reach the target in 93% of references (...) at an ARL1 12% longer."
.referenceSentence <- function(r, x) {
  f <- function(v) format(signif(v, 3), big.mark = ",")
  pct <- function(v) format(round(100 * v))
  if (r$charts == 0L) {
    return(sprintf(paste0("With m = %s, none of the %d references gives a chart ",
                          "(see the warning, or x$samples$refused): no figures for that size."),
                   format(r$m), x$nSamples))
  }
  few <- if (r$charts < x$nSamples) {
    sprintf(" (of the %d references that give a chart; %d do not)", r$charts,
            x$nSamples - r$charts)
  } else ""
  plug <- sprintf(paste0(
    "With m = %s%s, 10%% of plug-in charts have ARL0 below %s, and %s%% are ",
    "more than 10%% below the target %s"), format(r$m), few, f(r$q10),
    pct(r$below90), format(x$arl0))
  adj <- sprintf(paste0(
    "; adjusted charts (ARL at the estimate %s times the target) reach it ",
    "in %s%% of references, median ARL0 %s"), format(r$ratio, digits = 3),
    pct(r$covered), f(r$medianAdjusted))
  arl1 <- if (!is.null(x$p1) && is.finite(r$arl1Plugin) && r$arl1Plugin > 0) {
    change <- 100 * (r$arl1Adjusted / r$arl1Plugin - 1)
    sprintf(", at an ARL1 %s%% %s (%s against %s)", format(round(abs(change))),
            if (change >= 0) "longer" else "shorter", f(r$arl1Adjusted),
            f(r$arl1Plugin))
  } else ""
  paste0(plug, adj, arl1, ".")
}

# Left: the true in-control ARL of the plug-in and the adjusted charts per
# reference size (box plots side by side, log scale) with the target and
# each group's 10% quantile. Right (with p1): the out-of-control ARL of both
# limits for the exact reference with 95% error bars.
plot.dorvikReferenceSize <- function(x, main = NULL, ...) {
  tab <- x$table
  two <- !is.null(x$p1)
  if (two) {
    op <- par(mfrow = c(1L, 2L))
    on.exit(par(op), add = TRUE)
  }
  smp <- x$samples
  nm <- nrow(tab)
  values <- c(smp$arl0, smp$arl0Adjusted)
  group <- c(2L * match(smp$m, tab$m) - 1L, 2L * match(smp$m, tab$m))
  ok <- !is.na(values)
  # The scale spans the data and the target (5% more at each end); the
  # legend sits above the plotting region.
  ylim <- range(values[ok], x$arl0)
  ylim <- ylim * (ylim[2L] / ylim[1L])^c(-0.05, 0.05)
  at <- rep(seq_len(nm) * 3, each = 2L) + c(-0.55, 0.55)
  cols <- rep(c("grey90", "lightblue"), nm)
  op2 <- par(mar = c(5.1, 4.6, 5.6, 1.1), las = 1)
  on.exit(par(op2), add = TRUE)
  graphics::boxplot(values[ok] ~ factor(group[ok], levels = seq_len(2L * nm)),
                    at = at, log = "y", ylim = ylim, xlim = c(1.5, 3 * nm + 1.5),
                    xaxt = "n", yaxt = "n", col = cols, border = "grey40", outcex = 0.6,
                    outcol = "grey50", boxwex = 0.9, yaxs = "i",
                    xlab = "reference size m", ylab = "", main = "", ...)
  .fitTitle(main = if (is.null(main)) "True ARL0 with p0 estimated" else main, line = 4)
  title(ylab = "true in-control ARL (log scale)", line = 3.4)
  .axisAll(1, at = seq_len(nm) * 3, labels = tab$m)
  .logAxis(ylim, side = 2L)
  abline(h = x$arl0, lty = 2, col = "red")
  segments(at - 0.45, c(rbind(tab$q10, tab$q10Adjusted)), at + 0.45,
           c(rbind(tab$q10, tab$q10Adjusted)), col = "darkorange", lwd = 2)
  .legendAbove(ncol = 1L,
         legend = c(sprintf("plug-in limits, %d references per m", x$nSamples),
                    sprintf("adjusted limits (coverage %s)", format(x$coverage)),
                    "10% of the charts below this ARL0",
                    sprintf("target arl0 = %s", format(x$arl0))),
         pch = c(22, 22, NA, NA), pt.bg = c("grey90", "lightblue", NA, NA),
         pt.cex = c(1.6, 1.6, 1, 1), col = c("grey40", "grey40", "darkorange", "red"),
         lty = c(NA, NA, 1, 2), lwd = c(NA, NA, 2, 1))
  if (two) {
    lo <- c(tab$arl1Plugin - 1.96 * tab$SE1Plugin, tab$arl1Adjusted - 1.96 * tab$SE1Adjusted)
    hi <- c(tab$arl1Plugin + 1.96 * tab$SE1Plugin, tab$arl1Adjusted + 1.96 * tab$SE1Adjusted)
    ylim <- range(lo, hi, na.rm = TRUE)
    ylim <- ylim + c(-0.05, 0.05) * diff(ylim) + c(0, 1e-9)
    at <- seq_len(nm)
    plot(at, tab$arl1Plugin, type = "n", xlim = c(0.5, nm + 0.5), ylim = ylim,
         xaxt = "n", xlab = "reference size m", ylab = "", main = "")
    .fitTitle(main = "ARL1: the price of the guarantee", line = 4)
    title(ylab = "out-of-control ARL at p1", line = 3.4)
    .axisAll(1, at = at, labels = tab$m)
    off <- 0.08
    arrows(at - off, tab$arl1Plugin - 1.96 * tab$SE1Plugin, at - off,
           tab$arl1Plugin + 1.96 * tab$SE1Plugin, angle = 90, code = 3,
           length = 0.03, col = "grey40")
    arrows(at + off, tab$arl1Adjusted - 1.96 * tab$SE1Adjusted, at + off,
           tab$arl1Adjusted + 1.96 * tab$SE1Adjusted, angle = 90, code = 3,
           length = 0.03, col = "blue")
    points(at - off, tab$arl1Plugin, pch = 1, col = "grey20")
    points(at + off, tab$arl1Adjusted, pch = 19, col = "blue")
    .legendAbove(ncol = 1L,
           legend = c("plug-in limit, exact reference",
                      "adjusted limit, exact reference", "95% error bar"),
           pch = c(1, 19, NA), lty = c(NA, NA, 1), col = c("grey20", "blue", "grey40"))
  }
  invisible(x)
}

# The table of sizes as a data frame: one row per reference size m (see
# ?referenceSize for the columns).
as.data.frame.dorvikReferenceSize <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$table
  row.names(out) <- if (is.null(row.names)) seq_len(nrow(out)) else row.names
  out
}

# The smallest size whose plug-in charts are good enough (at most 10% of
# them more than 10% below the target), and whether the adjusted limits
# reach the target at the stated coverage, size by size.
summary.dorvikReferenceSize <- function(object, ...) {
  tab <- object$table
  # A reference that gives no chart counts against its size as a chart far
  # below the target does.
  noChart <- 1 - tab$charts / object$nSamples
  failing <- noChart + (1 - noChart) * ifelse(is.na(tab$below90), 0, tab$below90)
  enough <- which(failing <= 0.1)
  .newResult("summary.dorvikReferenceSize", list(
    sizes = data.frame(m = tab$m, noChart = noChart, pluginBelow90 = tab$below90,
                       adjustedCovered = tab$covered, ratio = tab$ratio,
                       hPlugin = tab$hPlugin, hAdjusted = tab$hAdjusted),
    plugInEnough = if (length(enough)) tab$m[enough[1L]] else NA_real_,
    arl0 = object$arl0, coverage = object$coverage, k = object$k,
    d = length(object$p0)))
}

print.summary.dorvikReferenceSize <- function(x, digits = 3L, ...) {
  cat(sprintf("Reference sizes for the chart k = %s (d = %d), target arl0 = %s\n",
              format(x$k), x$d, format(x$arl0)))
  .writeNote(if (is.na(x$plugInEnough)) {
    sprintf(paste0("At none of the sizes tried are the plug-in limits good ",
                   "enough (at most 10%% of references without a chart or with ",
                   "one more than 10%% below the target): use the adjusted ",
                   "limit (hSearch(reference = )), or a larger reference than %s"),
            format(max(x$sizes$m)))
  } else {
    sprintf(paste0("From m = %s on, the plug-in limit is good enough: at most ",
                   "10%% of references give no chart or one more than 10%% below ",
                   "the target"), format(x$plugInEnough))
  })
  cat("\n")
  print(format(x$sizes, digits = digits), row.names = FALSE)
  invisible(x)
}
