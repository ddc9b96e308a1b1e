# print() and plot() for arlProfile() results; help page man/arlProfile.Rd.

print.dorvikProfile <- function(x, digits = 4L, ...) {
  a <- attributes(x)
  taus <- unique(a$tau)
  cat(sprintf(paste0("Category CUSUM ARL profile: h = %s, k = %s, d = %d, ",
                     "tau = %s, %s%d shifts on common random numbers, nRep = %d%s\n\n"),
              format(a$h, digits = 6), format(a$k, digits = 6), .nCat(a$p0),
              if (length(taus) == 1L) format(taus) else "per shift",
              if (isTRUE(a$n > 1L)) sprintf("n = %d per time point, ", a$n) else "",
              nrow(x), a$nRep, .mixWords(a$p0)))
  print(as.data.frame(unclass(x), stringsAsFactors = FALSE), digits = digits,
        row.names = FALSE)
  invisible(x)
}

# ARL against the shift (the values given as 'shift', else the shift's
# index) on a log scale, with 95% error bars; in-control shifts (p1 = p0)
# drawn hollow. ARLs fall with the shift as a rule, so the legend goes to
# the corner the points leave free.
plot.dorvikProfile <- function(x, xlab = NULL, ylab = "ARL (log scale)",
                               main = NULL, col = "#0072B2", ...) {
  a <- attributes(x)
  byShift <- "shift" %in% names(x)
  xs <- if (byShift) x$shift else x$index
  if (is.null(xlab)) {
    xlab <- if (byShift) a$shiftName else "shift (index in 'p1')"
  }
  if (is.null(main)) {
    main <- sprintf("ARL profile: h = %s, k = %s", format(a$h, digits = 5),
                    format(a$k, digits = 4))
  }
  lo <- pmax(x$lower, x$ARL / 2, 0.5)
  hi <- x$upper
  ylim <- range(lo, hi)
  ylim[2L] <- ylim[2L] * (ylim[2L] / ylim[1L])^0.3   # room for the legend
  o <- order(xs)
  plot(xs, x$ARL, log = "y", type = "n", ylim = ylim, xlab = xlab, ylab = ylab,
       main = main, ...)
  lines(xs[o], x$ARL[o], col = "grey60")
  bars <- x$SE > 0
  if (any(bars)) {
    arrows(xs[bars], lo[bars], xs[bars], hi[bars], angle = 90, code = 3,
           length = 0.04, col = "grey30")
  }
  points(xs, x$ARL, pch = ifelse(x$inControl, 1, 19), col = col, cex = 1.1)
  labels <- c("ARL with 95% error bar")
  pch <- 19
  if (any(x$inControl)) {
    labels <- c(labels, "in control (p1 = p0)")
    pch <- c(pch, 1)
  }
  if (any(x$capped > 0L)) labels <- c(labels, "(some runs capped: ARL a lower bound)")
  falling <- x$ARL[o][length(o)] <= x$ARL[o][1L]
  legend(if (falling) "topright" else "topleft", legend = labels,
         pch = c(pch, NA)[seq_along(labels)], col = col, bty = "n",
         inset = 0.01, cex = 0.85)
  invisible(x)
}
