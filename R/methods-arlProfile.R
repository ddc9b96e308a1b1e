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
# drawn hollow. The legend sits above the plotting region. The x axis is
# titled by the name of the variable given as 'shift', else "shift" (not by
# the deparsed expression, c(1, 1.5, 2) say).
plot.dorvikProfile <- function(x, xlab = NULL, ylab = "ARL (log scale)",
                               main = NULL, col = "#0072B2", ...) {
  a <- attributes(x)
  byShift <- "shift" %in% names(x)
  xs <- if (byShift) x$shift else x$index
  named <- !byShift && "name" %in% names(x)
  if (is.null(xlab)) {
    xlab <- if (byShift) .shiftLabel(a$shiftName) else if (named) "shift" else "shift (index in 'p1')"
  }
  if (is.null(main)) {
    main <- sprintf("ARL profile: h = %s, k = %s", format(a$h, digits = 5),
                    format(a$k, digits = 4))
  }
  lo <- pmax(x$lower, x$ARL / 2, 0.5)
  hi <- x$upper
  ylim <- range(lo, hi)
  o <- order(xs)
  labels <- c("ARL with 95% error bar")
  pch <- 19
  if (any(x$inControl)) {
    labels <- c(labels, "in control (p1 = p0)")
    pch <- c(pch, 1)
  }
  if (any(x$capped > 0L)) labels <- c(labels, "(some runs capped: ARL a lower bound)")
  key <- .legendTop(labels, pch = c(pch, NA)[seq_along(labels)], col = col)
  op <- par(mar = c(par("mar")[1:2], key$titleLine + 1.4, par("mar")[4L]), las = 1)
  on.exit(par(op))
  .logYPlot(range(xs), ylim, xlab, ylab, xaxt = if (named) "n" else par("xaxt"), ...)
  .fitTitle(main = main, line = key$titleLine)
  # Named shifts without values: each one's name under its point.
  if (named) .axisAll(1, at = x$index, labels = x$name)
  lines(xs[o], x$ARL[o], col = "grey60")
  bars <- x$SE > 0
  if (any(bars)) {
    arrows(xs[bars], lo[bars], xs[bars], hi[bars], angle = 90, code = 3,
           length = 0.04, col = "grey30")
  }
  points(xs, x$ARL, pch = ifelse(x$inControl, 1, 19), col = col, cex = 1.1)
  key$draw()
  invisible(x)
}

# The x axis title of a profile by 'shift': the variable's name where a
# variable was given, else "shift".
.shiftLabel <- function(name) {
  if (is.character(name) && length(name) == 1L && identical(make.names(name), name)) name else "shift"
}

# The profile as a plain data frame: one row per shift (index, the shift's
# name and value where they were given, tau, ARL, SE, 95% limits, capped runs, whether
# the shift is p1 = p0).
as.data.frame.dorvikProfile <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- as.data.frame(unclass(x), stringsAsFactors = FALSE)
  attr(out, "h") <- attr(out, "k") <- attr(out, "p0") <- attr(out, "p1") <- NULL
  attr(out, "tau") <- attr(out, "nRep") <- attr(out, "shiftName") <- NULL
  row.names(out) <- if (is.null(row.names)) seq_len(nrow(out)) else row.names
  out
}

# Each shift's ARL against the in-control ARL of the profile (where a shift
# is p1 = p0): the ratio arl1 / arl0, and the shift detected soonest.
summary.dorvikProfile <- function(object, ...) {
  a <- attributes(object)
  tab <- as.data.frame.dorvikProfile(object)
  arl0 <- if (any(tab$inControl)) tab$ARL[which(tab$inControl)[1L]] else NA_real_
  tab$ratio <- tab$ARL / arl0
  shifted <- which(!tab$inControl)
  fastest <- if (length(shifted)) shifted[which.min(tab$ARL[shifted])] else NA_integer_
  .newResult("summary.dorvikProfile", list(table = tab, arl0 = arl0, fastest = fastest, h = a$h, k = a$k,
                 d = .nCat(a$p0), nRep = a$nRep, capped = sum(tab$capped)))
}

print.summary.dorvikProfile <- function(x, digits = 4L, ...) {
  cat(sprintf("ARL profile of the chart h = %s, k = %s (d = %d): %s on %d runs each\n",
              format(x$h, digits = 6), format(x$k, digits = 6), x$d,
              .count(nrow(x$table), "shift"), x$nRep))
  if (is.finite(x$arl0)) {
    cat(sprintf("in-control ARL (p1 = p0): %s\n", format(x$arl0, digits = digits)))
  } else {
    cat("no shift is p1 = p0: ratios to the in-control ARL are not given\n")
  }
  if (!is.na(x$fastest)) {
    r <- x$table[x$fastest, ]
    cat(sprintf("detected soonest: shift %s (ARL %s, SE %s)\n",
                if ("shift" %in% names(r)) format(r$shift) else
                  if ("name" %in% names(r)) sQuote(r$name, FALSE) else format(r$index),
                format(r$ARL, digits = digits), format(r$SE, digits = 3)))
  }
  if (x$capped > 0L) {
    .writeNote(sprintf(paste0("%s reached the cap without a signal: the ARLs ",
                              "there are lower bounds"), .count(x$capped, "run")))
  }
  keep <- intersect(c("index", "name", "shift", "tau", "ARL", "SE", "lower", "upper", "ratio"),
                    names(x$table))
  cat("\n")
  print(x$table[, keep], digits = digits, row.names = FALSE)
  invisible(x)
}
