# print() and plot() for hSearch() and kSearch() results. Their help page is
# man/print.dorvikHSearch.Rd (written by hand; keep the two in step).

# The reports are written through R's output (see R/sim-report.R), from the
# result's fields.
print.dorvikHSearch <- function(x, ...) {
  .hSearchReport(x)
  .alarmAchievedLine(x)
  .searchSE(c(arl0 = x$SE), x$history$SE)
  .methodLine(x)
  .writeStep(x)
  if (inherits(x, "dorvikAlarmSearch") && !.stoppedEarly(x)) .writeNote(.arl0LowerNote(x$within))
  if (.stoppedEarly(x)) {
    .writeNote("Note: the search stopped before it found h, so h and arl0 ",
               "are NA; ", if (!is.null(x$curve) || !nrow(x$history)) {
                 "the levels reached and the curve so far are in the result (x$history, x$curve)."
               } else {
                 paste0("the levels reached and their estimates are in x$history ",
                        "(the curve of the runs stayed on the cluster's workers).")
               })
  }
  invisible(x)
}

.hSearchReport <- function(x) {
  hist <- x$history
  .writeRReport("hSearch", c(x$h, x$arl0, x$Lh, x$Uh), list(hist$h, hist$arl0))
}

print.dorvikKSearch <- function(x, ...) {
  hist <- x$history
  .writeRReport("kSearch", c(x$k, x$h, x$arl0, x$arl1),
                list(hist$k, hist$h, hist$arl0, hist$arl1))
  if (!is.null(hist$SE0) && !is.null(hist$SE1)) {
    # The SEs of the values reported above (the fresh runs' where there are).
    .searchSE(c(arl0 = x$SE0, arl1 = x$SE1),
              data.frame(k = hist$k, SE0 = hist$SE0, SE1 = hist$SE1))
  }
  .alarmAchievedLine(x)
  if (isTRUE(x$fresh)) .writeNote(.kFreshNote(x))
  if (!is.null(x$within)) .writeNote(.arl0LowerNote(x$within))
  if (inherits(x, "dorvikAdjustedKSearch")) .writeNote(.kAdjustedNote(x))
  for (text in .kStepText(x)) .writeNote("Step: ", text, ".")
  if (identical(x$status, "interrupted")) {
    .writeNote(sprintf(paste0(
      "Note: the search stopped after %s (k = %s); the result is ",
      "partial, the best of those only."), .count(nrow(hist), "allowance"),
      .andList(format(hist$k, digits = 4))))
  }
  invisible(x)
}

# What a false-alarm design achieved, beside its target: P(RL <= within)
# at the h returned, with its SE (the report's arl0 is only a lower bound
# of the ARL there). A kSearch's from the fresh runs of the allowance
# picked where it has them, else from its row of the history. Nothing for
# an ARL design, nor where no h was found; an adjusted design says it in
# its own lines.
.alarmAchievedLine <- function(x) {
  if (is.null(x$within) || is.null(x$alpha) || !is.finite(x$h)) return(invisible())
  if (inherits(x, "dorvikKSearch")) {
    if (isTRUE(x$fresh) && !is.null(x$search$falseAlarm)) {
      p <- x$search$falseAlarm; se <- x$search$falseAlarmSE
    } else {
      p <- x$history$falseAlarm[match(x$k, x$history$k)]
      se <- sqrt(p * (1 - p) / x$nRep)
    }
  } else {
    p <- x$falseAlarm; se <- x$falseAlarmSE
  }
  if (is.null(p) || !is.finite(p)) return(invisible())
  if (inherits(x, "dorvikAdjustedKSearch")) {
    # At the estimate the adjusted limit meets a lowered target, so that the
    # true probability meets alpha at the coverage.
    lowered <- x$search$alphaAdjusted
    .writeNote(sprintf(paste0("Achieved at the estimate: P(RL <= %d) = %s (SE %s) at h = %s%s; ",
                              "alpha = %s is the target of the true probability."),
                       x$within, format(p, digits = 4), format(se, digits = 3),
                       format(x$h, digits = 6),
                       if (is.null(lowered)) "" else
                         sprintf(", against the target lowered to %s there", format(lowered, digits = 3)),
                       format(x$alpha)))
  } else {
    .writeNote(sprintf("Achieved: P(RL <= %d) = %s (SE %s) at h = %s, against alpha = %s.",
                       x$within, format(p, digits = 4), format(se, digits = 3),
                       format(x$h, digits = 6), format(x$alpha)))
  }
  invisible()
}

# Why the results differ from the history's row of the same k: they come
# from fresh runs of the allowance picked (the row's arl1, the one it was
# chosen on, is biased low by the choice).
.kFreshNote <- function(x) {
  sprintf(paste0(
    "Note: the results are from fresh runs at the allowance picked, k = %s; ",
    "its row in the search history is from the runs it was chosen on ",
    "(whose arl1 the choice biases low)."), format(x$k, digits = 4))
}

# What the limits of a grid designed from a reference or a risk model are,
# and where its arl0 and arl1 are estimated.
.kAdjustedNote <- function(x) {
  sprintf(paste0(
    "Note: every allowance's h is adjusted for %s (its true in-control %s ",
    "meets the target with probability about %s, raised by the ratio in ",
    "x$history); arl0 and arl1 are those at the %s."),
    if (inherits(x, "dorvikRiskKSearch")) {
      sprintf("risk profiles of %d cases from a model fitted to %s reference cases",
              x$cases, format(x$m))
    } else sprintf("p0 estimated from m = %s reference observations", format(x$m)),
    if (is.null(x$within)) "ARL" else "false-alarm probability",
    format(x$coverage), if (inherits(x, "dorvikRiskKSearch")) "fit" else "estimate")
}

# The native report's text, with C's "nan" and "inf" written as R writes
# those values (NA, or NaN when no value is NA but some is NaN; Inf, -Inf),
# in the field width of the original so the columns stay aligned.
.writeRReport <- function(report, results, history = list()) {
  cat(.rText(.reportText(report, results, history), c(results, unlist(history))))
}

.rText <- function(text, values) {
  na <- if (any(is.na(values) & !is.nan(values)) || !any(is.nan(values))) "NA" else "NaN"
  text <- gsub("= -?nan\\b", paste("=", na), text)
  text <- gsub("-nan\\b", formatC(na, width = 4L), text)
  text <- gsub("\\bnan\\b", formatC(na, width = 3L), text)
  gsub("\\binf\\b", "Inf", text)
}

# What arl0 is in a false-alarm design: its in-control runs stop after the
# window and one time point more (a run still going then cannot signal
# within it), so arl0 is the mean of the run lengths cut there.
.arl0LowerNote <- function(within) {
  sprintf(paste0("Note: arl0 is a lower bound of the in-control ARL, the mean ",
                 "of the run lengths cut at %s time points: the in-control ",
                 "runs stop after the window within = %s and one time point more."),
          format(within + 1), format(within))
}

# The standard errors the native report has no room for: those of the
# returned estimates, then those of the history (one per level for
# hSearch, SE0 and SE1 per allowance for kSearch).
.searchSE <- function(se, history) {
  fmt <- function(v) vapply(v, function(e) if (is.na(e)) "NA" else format(e, digits = 4), "")
  if (!all(is.na(se))) {
    cat(sprintf("Standard errors: %s\n",
                paste(sprintf("%s %s", names(se), fmt(se)), collapse = ", ")))
  }
  if (is.data.frame(history)) {
    if (nrow(history) > 1L) {
      cat("By allowance:\n")
      .printColumns(list(k = format(history$k, digits = 4),
                         "SE of arl0" = fmt(history$SE0),
                         "SE of arl1" = fmt(history$SE1)),
                    right = c(TRUE, TRUE, TRUE))
    }
  } else if (length(history)) {
    .writeNote("SE of arl0 at the search history's levels: ",
               paste(fmt(history), collapse = ", "))
  }
}

# The search's in-control curve ARL(h) on a log scale with its pointwise
# 95% band, the levels the runs were continued to (ticks along the bottom),
# the target and the returned h; a true step across the target is marked
# with the ARL on both sides. The legend sits above the plotting region,
# where it hides neither the curve nor the lines of h and the target.
plot.dorvikHSearch <- function(x, main = "hSearch: in-control ARL against h",
                               xlab = "h", ylab = "in-control ARL (log scale)",
                               ...) {
  .plotHCurve(x, main, xlab, ylab, ...)
  invisible(x)
}

# The curve of plot.dorvikHSearch(); `extra`: entries the caller adds to
# the legend (a list of labels, col, lty, lwd, pch, bg), drawn by extra$draw()
# once the plot is set up; minTop: the least top margin (lines), for a panel
# beside it to line up with. Returns the top margin it took.
.plotHCurve <- function(x, main, xlab, ylab, extra = NULL, minTop = 0, ...) {
  cv <- x$curve
  found <- !is.na(x$h)
  op <- par(las = 1, mar = par("mar"))
  on.exit(par(op))
  if (is.null(cv) && nrow(x$history)) {
    # Stopped while a cluster's workers held the runs: the estimates at the
    # levels reached, without the curve.
    hs <- x$history
    lo <- pmax(hs$arl0 - 1.96 * hs$SE, hs$arl0 / 2)
    hi <- hs$arl0 + 1.96 * hs$SE
    ylim <- range(lo, hi, x$target)
    key <- .legendTop(c("ARL at the levels reached, 95% error bar",
                        sprintf("target arl0 = %s", format(x$target)),
                        "stopped on a cluster: the curve stayed on its workers"),
                      col = c("black", "red", NA), lty = c(1, 2, NA), pch = c(19, NA, NA))
    mar <- par("mar")
    mar[3L] <- max(key$titleLine + 1.4, minTop)
    par(mar = mar)
    plot(hs$h, hs$arl0, log = "y", type = "b", pch = 19, ylim = ylim,
         main = "", xlab = xlab, ylab = ylab, ...)
    .fitTitle(main = main, line = mar[3L] - 1.4)
    bars <- hs$SE > 0
    if (any(bars)) {
      arrows(hs$h[bars], lo[bars], hs$h[bars], hi[bars], angle = 90, code = 3,
             length = 0.04, col = "grey30")
    }
    abline(h = x$target, lty = 2, col = "red")
    key$draw()
    return(invisible(mar[3L]))
  }
  if (is.null(cv)) {
    # Interrupted before the first level: no curve to draw.
    plot.new()
    title(main = main)
    text(0.5, 0.5, "interrupted before the first level: no curve yet")
    return(invisible(par("mar")[3L]))
  }
  top <- max(x$history$h, x$h, na.rm = TRUE)
  keep <- cv$h <= top & cv$runs > 0L
  h <- c(cv$h[keep], top)
  arl <- cv$ARL[keep]
  lo <- pmax(arl - 1.96 * cv$SE[keep], min(arl) / 2)
  hi <- arl + 1.96 * cv$SE[keep]
  ylim <- range(lo, hi, x$target)
  ylim[2L] <- ylim[2L] * (ylim[2L] / ylim[1L])^0.04   # the h point off the frame
  cycles <- identical(x$method, "cycles")
  labels <- c(if (cycles) "estimated ARL (renewal cycles)" else "estimated ARL (one set of runs)",
              "95% pointwise band",
              sprintf("target arl0 = %s", format(x$target)),
              if (found) {
                sprintf("h = %s: ARL %.1f (SE %.1f)", format(x$h, digits = 7),
                        x$arl0, x$SE)
              } else {
                sprintf("interrupted at h = %s: no h found", format(top, digits = 6))
              },
              if (cycles) "levels of the splitting ladder" else "levels the runs were continued to")
  col <- c("black", "grey85", "red", if (found) "blue" else "grey40", "grey40")
  lty <- c(1, 1, 2, if (found) 3 else NA, NA); lwd <- c(1.5, 8, 1, 1, NA)
  pch <- c(NA, NA, NA, if (found) 19 else NA, 124)
  step <- identical(x$status, "step")
  if (step) {
    labels <- c(labels, sprintf("true step at h = %.4g: ARL %.1f below, %.1f above",
                                x$stepAt, x$arlBelow, x$arl0))
    col <- c(col, "darkorange"); lty <- c(lty, NA); lwd <- c(lwd, NA)
    pch <- c(pch, 6)
  }
  bg <- rep(NA, length(labels))
  if (!is.null(extra)) {
    labels <- c(labels, extra$labels); col <- c(col, extra$col)
    lty <- c(lty, extra$lty); lwd <- c(lwd, extra$lwd); pch <- c(pch, extra$pch)
    bg <- c(bg, extra$bg)
  }
  key <- .legendTop(labels, col = col, lty = lty, lwd = lwd, pch = pch, pt.bg = bg)
  mar <- par("mar")
  mar[3L] <- max(key$titleLine + 1.4, minTop)
  par(mar = mar)
  .logYPlot(range(h), ylim, xlab, ylab, ...)
  .fitTitle(main = main, line = mar[3L] - 1.4)
  .stepBand(h, arl, lo, hi)
  levels <- x$history$h[-nrow(x$history)]
  axis(1, at = levels, labels = FALSE, tcl = 0.4, col.ticks = "grey40")
  abline(h = x$target, lty = 2, col = "red")
  if (found) {
    abline(v = x$h, lty = 3, col = "blue")
    points(x$h, x$arl0, pch = 19, col = "blue")
  }
  if (step) points(x$stepAt, x$arlBelow, pch = 6, col = "darkorange", cex = 1.3)
  if (!is.null(extra)) extra$draw()
  key$draw()
  invisible(mar[3L])
}

# arl1 against k on a log scale with 95% error bars, and at each k the
# in-control ARL its h gives, against the target arl0 (a dashed line): the
# best allowance marked, allowances whose in-control ARL jumps past the
# target (true steps) drawn hollow, and those that cannot reach it marked
# along the bottom. The legend sits above the plotting region.
plot.dorvikKSearch <- function(x, main = NULL, xlab = "k",
                               ylab = "ARL (log scale)", ...) {
  # With delay = "steady" the detection column is the steady-state delay
  # of a delay profile, not the ARL after a shift at tau.
  steady <- identical(x$delay, "steady")
  what <- if (steady) "steady-state delay" else "arl1"
  if (is.null(main)) {
    main <- if (steady) "kSearch: steady-state delay against k" else
      "kSearch: out-of-control ARL against k"
  }
  hist <- x$history
  ok <- hist$reached & !is.na(hist$arl1)
  lo <- hist$arl1 - 1.96 * hist$SE1
  hi <- hist$arl1 + 1.96 * hist$SE1
  lo <- ifelse(lo > 0, lo, hist$arl1 / 2)
  # A false-alarm search has no target ARL (target NA): each k's h meets
  # P(RL <= within) <= alpha instead.
  alarm <- is.na(x$target)
  ylim <- range(lo[ok], hi[ok], hist$arl0[hist$reached], x$target,
                na.rm = TRUE)
  ylim[1L] <- ylim[1L] / 1.25
  # The circle is at the pick's own arl1, from fresh runs where it has them.
  labels <- c(sprintf("best k = %.4g (%sh = %.4g, %s = %.2f)", x$k,
                      if (isTRUE(x$fresh)) "fresh runs: " else "", x$h,
                      if (steady) "delay" else "arl1", x$arl1),
              sprintf("%s with 95%% error bar", what),
              if (alarm) {
                sprintf("each k's h: P(RL <= %d) <= %s", x$within, format(x$alpha))
              } else sprintf("target arl0 = %s", format(x$target)),
              if (inherits(x, "dorvikRiskKSearch")) "in-control ARL at the fit, the k's h" else
                if (inherits(x, "dorvikAdjustedKSearch"))
                  "in-control ARL at the estimate, the k's h" else
                    "in-control ARL at the k's h")
  col <- c("blue", "grey20", if (alarm) NA else "red", "red")
  pch <- c(1, 19, NA, 2)
  cex <- c(1.6, 1, 1, 0.9); lty <- c(NA, NA, if (alarm) NA else 2, NA)
  if (any(ok & !hist$exact)) {
    labels <- c(labels, sprintf("%s where arl0 is above the target (true step)", what))
    col <- c(col, "grey20"); pch <- c(pch, 1); cex <- c(cex, 1); lty <- c(lty, NA)
  }
  if (any(!ok)) {
    labels <- c(labels, if (alarm) "false-alarm target not reachable" else "target arl0 not reachable")
    col <- c(col, "red"); pch <- c(pch, 4); cex <- c(cex, 1.3); lty <- c(lty, NA)
  }
  # Two columns where the longest entry fits twice across the figure (the
  # legend's text at cex 0.8 and its symbol), else one, so that none is cut.
  wide <- max(strwidth(labels, units = "inches", cex = 0.8)) + 0.6
  ncol <- if (2 * wide <= par("fin")[1L]) 2L else 1L
  rows <- ceiling(length(labels) / ncol)
  op <- par(las = 1, mar = c(5.1, 4.6, 2.5 + 0.8 * rows, 1.1))
  on.exit(par(op))
  plot(hist$k, hist$arl1, type = "n", xlim = range(hist$k), ylim = ylim,
       log = "y", main = "", xlab = xlab, ylab = ylab, ...)
  title(main = main, line = 1 + 0.8 * rows)
  if (!alarm) abline(h = x$target, lty = 2, col = "red")
  if (any(hist$reached)) {
    points(hist$k[hist$reached], hist$arl0[hist$reached], pch = 2,
           col = "red", cex = 0.9)
  }
  lines(hist$k[ok], hist$arl1[ok], col = "grey60")
  bars <- ok & hist$SE1 > 0
  if (any(bars)) {
    arrows(hist$k[bars], lo[bars], hist$k[bars], hi[bars], angle = 90,
           code = 3, length = 0.04, col = "grey30")
  }
  points(hist$k[ok], hist$arl1[ok], pch = ifelse(hist$exact[ok], 19, 1),
         col = "grey20")
  points(x$k, x$arl1, pch = 1, cex = 2.2, col = "blue", lwd = 1.5)
  if (any(!ok)) {
    points(hist$k[!ok], rep(ylim[1L], sum(!ok)), pch = 4, col = "red", cex = 1.3)
  }
  .legendAbove(legend = if (ncol > 1L) paste0(labels, "   ") else labels,
               col = col, pch = pch, pt.cex = cex,
               lty = ifelse(is.na(lty), 0, lty), ncol = ncol)
  invisible(x)
}

# A step of the ARL that the target lies across (R/design-steps.R), named.
.writeStep <- function(x) {
  text <- .stepText(x)
  if (!is.null(text)) .writeNote("Step: ", text, ".")
}
