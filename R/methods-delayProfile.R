# print(), summary(), plot() and as.data.frame() for delayProfile()
# results; help page man/delayProfile.Rd.

.delayHeader <- function(x) {
  sprintf(paste0("Category CUSUM delay profile: h = %s, k = %s, d = %d%s, ",
                 "%d change points on common random numbers, nRep = %d%s\n"),
          format(x$h, digits = 6), format(x$k, digits = 6), .nCat(x$p0),
          if (x$n > 1L) sprintf(", n = %d per time point", x$n) else "",
          nrow(x$profile), x$nRep, paste0(.mixWords(x$p0), .mixWeighting(x$p0)))
}

.steadyText <- function(s) {
  where <- if (is.na(s$settled)) {
    "one change point: whether CED has settled is not tested"
  } else if (s$settled) {
    sprintf("CED settled from tau = %d", s$from)
  } else {
    "CED NOT settled by the last change point"
  }
  sprintf("Steady-state delay: %s (SE %s), CED at tau = %d; %s\n",
          format(s$delay, digits = 5), format(s$SE, digits = 3), s$tau, where)
}

print.dorvikDelay <- function(x, digits = 4L, ...) {
  cat(.delayHeader(x), "\n", sep = "")
  p <- x$profile
  print(data.frame(tau = p$tau, survival = p$survival, CED = p$CED, SE = p$SE,
                   ARL = p$ARL, SEARL = p$SEARL),
        digits = digits, row.names = FALSE)
  cat("\nCED: E(T - tau | T > tau); ARL: getARL()'s convention (a signal at tau counts 0)\n")
  cat(.steadyText(x$steady))
  invisible(x)
}

# The profile with the differences between neighbouring change points and
# their SEs on the common runs, next to the SE independent runs of the same
# sizes would give.
summary.dorvikDelay <- function(object, ...) {
  p <- object$profile
  J <- nrow(p)
  step <- rep(NA_real_, J)
  stepSE <- rep(NA_real_, J)
  indepSE <- rep(NA_real_, J)
  for (j in seq_len(J)[-1L]) {
    step[j] <- p$CED[j] - p$CED[j - 1L]
    ced <- ifelse(is.na(p$CED), 0, p$CED)
    stepSE[j] <- .delayDiffSE(object$delays, ced, j - 1L)[j]
    indepSE[j] <- sqrt(p$SE[j]^2 + p$SE[j - 1L]^2)
  }
  .newResult("summary.dorvikDelay", list(header = .delayHeader(object),
                 table = data.frame(tau = p$tau, alive = p$alive,
                                    survival = p$survival, CED = p$CED,
                                    SE = p$SE, step = step, stepSE = stepSE,
                                    indepSE = indepSE, ARL = p$ARL,
                                    SEARL = p$SEARL, capped = p$capped),
                 steady = object$steady, nObs = object$nObs))
}

print.summary.dorvikDelay <- function(x, digits = 4L, ...) {
  cat(x$header, "\n", sep = "")
  print(x$table, digits = digits, row.names = FALSE)
  cat("\nCED: E(T - tau | T > tau) over the runs alive after tau; ARL: getARL()'s",
      "convention,\nE(T - tau | T >= tau) (a signal at tau counts 0, earlier ones",
      "are dropped).\nstep: CED minus the one before, stepSE its SE on the common",
      "runs,\nindepSE that of independent runs of the same sizes.\n")
  cat(.steadyText(x$steady))
  s <- x$steady
  if (!is.na(s$settled)) {
    cat(sprintf(paste0("Rule: settled from the first tau from which every CED is ",
                       "within 2 SEs of the difference, or %s%%, of the last one.\n"),
                format(100 * s$tol)))
  }
  cat(sprintf("Observations simulated: %s\n", format(x$nObs, big.mark = ",")))
  invisible(x)
}

as.data.frame.dorvikDelay <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$profile
  if (!is.null(row.names)) row.names(out) <- row.names
  out
}

# CED against the change point with 95% error bars, the steady-state delay
# as a dashed line from where CED settled, and getARL()'s convention as
# hollow points for comparison; on a case mix the title says over which.
plot.dorvikDelay <- function(x, xlab = "change point tau",
                             ylab = "expected delay after the change",
                             main = NULL, col = "#0072B2", ...) {
  p <- x$profile
  s <- x$steady
  if (is.null(main)) {
    main <- sprintf("Delay profile: h = %s, k = %s", format(x$h, digits = 5),
                    format(x$k, digits = 4))
    if (.isMix(x$p0)) {
      # The profile is an average over the mix: say which one.
      main <- sprintf("%s\non a case mix of %s (%d distinct)%s", main,
                      .count(x$p0$cases, "risk profile"), nrow(x$p0$profiles),
                      .mixWeighting(x$p0))
    }
  }
  ok <- !is.na(p$CED)
  ylim <- range(c(p$lower[ok], p$upper[ok], p$ARL), na.rm = TRUE)
  labels <- c("CED = E(T - tau | T > tau), 95% error bar",
              "getARL() convention (signal at tau = 0)")
  pch <- c(19, 2)
  lty <- c(NA, NA)
  cols <- c(col, "grey40")
  if (!is.na(s$delay)) {
    labels <- c(labels, sprintf("steady state %s (SE %s)", format(s$delay, digits = 4),
                                format(s$SE, digits = 2)))
    pch <- c(pch, NA)
    lty <- c(lty, 2)
    cols <- c(cols, col)
  }
  # The legend above the plotting region, the title (one line or two) above it.
  key <- .legendTop(labels, pch = pch, lty = lty, col = cols)
  rows <- length(strsplit(main, "\n", fixed = TRUE)[[1L]])
  op <- par(mar = c(par("mar")[1:2], key$titleLine + 0.2 + 1.2 * rows, par("mar")[4L]))
  on.exit(par(op))
  plot(p$tau, p$CED, type = "n", ylim = ylim, xlab = xlab, ylab = ylab,
       main = "", ...)
  .fitTitle(main = main, line = key$titleLine)
  lines(p$tau[ok], p$CED[ok], col = "grey60")
  bars <- ok & p$SE > 0
  if (any(bars)) {
    arrows(p$tau[bars], p$lower[bars], p$tau[bars], p$upper[bars], angle = 90,
           code = 3, length = 0.04, col = "grey30")
  }
  points(p$tau, p$ARL, pch = 2, col = "grey40")
  points(p$tau[ok], p$CED[ok], pch = 19, col = col, cex = 1.1)
  if (!is.na(s$delay)) {
    from <- if (is.na(s$from)) s$tau else s$from
    # to the right edge, so that it shows where it settles only at the last tau
    segments(from, s$delay, par("usr")[2L], s$delay, lty = 2, col = col)
  }
  key$draw()
  invisible(x)
}
