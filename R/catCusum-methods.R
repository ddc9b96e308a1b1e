# print(), summary() and plot() for catCusum() results; documented in
# man/print.dorvikCusum.Rd.

# "32" or, when the data carry their own time (a ts), "32 (1902)" or
# "32 (Aug 2023)".
.pointLabel <- function(x, i) {
  if (identical(as.numeric(x$time), as.numeric(seq_along(x$time)))) {
    as.character(i)
  } else {
    sprintf("%d (%s)", i, .timeText(x, i))
  }
}

# The time of points i as R's ts printing shows it: "Aug 2023" for monthly
# and "2023 Q3" for quarterly series, else the time itself.
.timeText <- function(x, i) {
  tt <- x$time[i]
  f <- if (is.null(x$tsp)) 1 else x$tsp[3L]
  if (!f %in% c(4, 12)) return(format(tt))
  year <- floor(tt + 1e-6 / f)
  cyc <- round((tt - year) * f) + 1
  if (f == 12) paste(month.abb[cyc], year) else sprintf("%d Q%d", year, cyc)
}

.listPoints <- function(x, points, max = 10L) {
  shown <- vapply(points[seq_len(min(length(points), max))],
                  function(i) .pointLabel(x, i), "")
  paste0(paste(shown, collapse = ", "),
         if (length(points) > max) sprintf(", ... (%d more)", length(points) - max) else "")
}

.p0Text <- function(x) {
  if (is.null(x$reference)) "p0 given" else
    sprintf("p0 estimated from a reference of %s observations",
            format(x$reference$size, big.mark = ""))
}

print.dorvikCusum <- function(x, digits = 4L, ...) {
  digits <- checkDigits(digits)
  nObs <- if (is.null(x$n)) length(x$statistic) else sum(x$n)
  cat(sprintf("Category CUSUM chart on %d time points (%s observations), d = %d, k = %s, h = %s\n",
              length(x$statistic), format(nObs, big.mark = ""),
              length(x$p0), format(x$k, digits = digits),
              format(x$h, digits = digits)))
  cat(.p0Text(x), ":\n", sep = "")
  print(x$p0, digits = digits)
  s <- x$signals
  if (!length(s)) {
    top <- which.max(x$statistic)
    cat(sprintf("No signal; largest statistic %s at time point %s\n",
                format(x$statistic[top], digits = digits), .pointLabel(x, top)))
  } else if (!x$restart) {
    cat(sprintf("Signal at time point %s, statistic %s; the chart stopped there\n",
                .pointLabel(x, s[1L]), format(x$statistic[s[1L]], digits = digits)))
  } else {
    cat(sprintf("%d signal%s, restarting after each, at time point%s %s\n",
                length(s), if (length(s) > 1L) "s" else "",
                if (length(s) > 1L) "s" else "", .listPoints(x, s)))
  }
  invisible(x)
}

# The first time point of the stretch that the chart's sums hold at each of
# the points: the point after the last reset (statistic 0) or restart
# before it, else 1.
.segmentStarts <- function(x, points) {
  rests <- sort(c(which(x$statistic == 0), x$signals))
  prev <- findInterval(points - 1L, rests)
  ifelse(prev == 0L, 1L, rests[pmax(prev, 1L)] + 1L)
}

.segmentCounts <- function(x, points) {
  if (is.null(x$counts)) tabulate(x$labels[points], length(x$p0)) else
    colSums(x$counts[points, , drop = FALSE])
}

# The diagnosis at time point i (a signal, or the largest statistic without
# one) from the chart's own accumulators there: per category the observed
# and expected sums the distance was made of (counts since the last reset,
# each earlier time point's weight shrunk by the allowance at every step),
# its term of the distance, and whether the category was seen more (+) or
# less (-) often than expected by those sums. `from` is the first time
# point after the last reset, `observations` the plain count since then.
.diagnosis <- function(x, i, from = .segmentStarts(x, i)) {
  j <- match(i, x$sums$point)
  if (is.na(j)) stop(sprintf("time point %d is neither a signal nor the largest statistic", i),
                     call. = FALSE)
  observed <- x$sums$observed[j, ]
  expected <- x$sums$expected[j, ]
  table <- rbind(observed = unname(observed), expected = unname(expected),
                 contribution = unname(x$contributions[i, ]))
  colnames(table) <- x$categories
  direction <- ifelse(observed > expected, "+", ifelse(observed < expected, "-", "="))
  names(direction) <- x$categories
  seg <- seq.int(from, i)
  list(point = i, from = from, to = i,
       observations = sum(.segmentCounts(x, seg)), weight = sum(observed),
       statistic = x$statistic[i], distance = x$distance[i], table = table,
       direction = direction)
}

# One row per category: the diagnosis as a data frame.
.diagnosisFrame <- function(dg) {
  data.frame(category = colnames(dg$table),
             observed = dg$table["observed", ], expected = dg$table["expected", ],
             contribution = dg$table["contribution", ],
             direction = unname(dg$direction), row.names = NULL,
             stringsAsFactors = FALSE)
}

.largest <- function(contrib, cats, digits = 3L, top = 3L) {
  o <- order(contrib, decreasing = TRUE)[seq_len(min(top, length(contrib)))]
  paste(sprintf("%s (%s)", cats[o],
                vapply(contrib[o], format, "", digits = digits)), collapse = ", ")
}

summary.dorvikCusum <- function(object, ...) {
  s <- object$signals
  # Without a signal: the point of the largest statistic.
  points <- if (length(s)) s else which.max(object$statistic)
  starts <- .segmentStarts(object, points)
  details <- Map(function(i, from) .diagnosis(object, i, from), points, starts)
  signals <- data.frame(
    point = s, time = object$time[s], statistic = object$statistic[s],
    largest = vapply(s, function(i) .largest(object$contributions[i, ],
                                             object$categories), ""),
    stringsAsFactors = FALSE)
  structure(list(chart = object, signals = signals, details = details,
                 atSignal = .diagnosisFrame(details[[1L]]),
                 nObs = if (is.null(object$n)) length(object$statistic) else sum(object$n)),
            class = "summary.dorvikCusum")
}

print.summary.dorvikCusum <- function(x, digits = 4L, maxSignals = 5L, ...) {
  digits <- checkDigits(digits)
  maxSignals <- checkWhole(maxSignals, "maxSignals", lower = 0)
  ch <- x$chart
  cat(sprintf("Category CUSUM chart: %d time points, %s observations, d = %d, k = %s, h = %s\n",
              length(ch$statistic), format(x$nObs, big.mark = ""), length(ch$p0),
              format(ch$k, digits = digits), format(ch$h, digits = digits)))
  cat(.p0Text(ch), "; ", if (ch$restart) "restarts after a signal" else
        "stops at the first signal", "\n", sep = "")
  s <- x$signals
  if (nrow(s)) {
    cat(sprintf("Signals: %d; first at time point %s\n\n", nrow(s),
                .pointLabel(ch, s$point[1L])))
    shown <- s[seq_len(min(nrow(s), 10L)), , drop = FALSE]
    .printColumns(list(point = shown$point, time = .timeText(ch, shown$point),
                       statistic = format(shown$statistic, digits = digits),
                       "largest contributions" = shown$largest),
                  right = c(TRUE, TRUE, TRUE, FALSE))
    if (nrow(s) > 10L) {
      cat(sprintf("... and %d more signal%s\n", nrow(s) - 10L,
                  if (nrow(s) > 11L) "s" else ""))
    }
  } else {
    cat("No signal\n")
  }
  for (dg in x$details[seq_len(min(length(x$details), maxSignals))]) {
    what <- if (nrow(s)) "Signal" else "Largest statistic"
    cat(sprintf("\n%s at time point %s: statistic %s (distance %s)\n", what,
                .pointLabel(ch, dg$point), format(dg$statistic, digits = digits),
                format(dg$distance, digits = digits)))
    cat(sprintf("since the last reset: time points %d..%d, %s (weight %s in the sums)\n",
                dg$from, dg$to, .count(dg$observations, "observation"),
                format(dg$weight, digits = digits)))
    shown <- rbind(format(round(dg$table, 3L), nsmall = 3L), direction = dg$direction)
    print(shown, quote = FALSE, right = TRUE)
  }
  if (length(x$details)) {
    cat("\n", paste(strwrap(paste(
      "observed, expected: the chart's own sums, what its distance is made of:",
      "the counts since the last reset with every earlier time point's weight",
      "shrunk by the allowance at each step, and the same for the expected",
      "counts; direction: the category was seen more (+) or less (-) often",
      "than expected by those sums.")), collapse = "\n"), "\n", sep = "")
  }
  if (length(x$details) > maxSignals) {
    more <- length(x$details) - maxSignals
    cat(sprintf("\n(%d more signal%s: summary(...)$details)\n", more,
                if (more > 1L) "s" else ""))
  }
  invisible(x)
}

# The indices of a long path thinned to the lowest and highest point of each
# of `bins` stretches, in time order: drawn as a line it looks the same at
# screen resolution, and a dense zigzag of 10^6 points is slow to draw.
.thinPath <- function(y, bins = 2000L) {
  n <- length(y)
  if (n <= 4L * bins) return(seq_len(n))
  b <- floor((seq_len(n) - 1) * (bins / n))
  ord <- order(b, y)
  bo <- b[ord]
  sort(unique(c(1L, ord[!duplicated(bo)], ord[!duplicated(bo, fromLast = TRUE)], n)))
}

.maxRestartLines <- 500L

plot.dorvikCusum <- function(x, contributions = TRUE, maxSignals = 8L,
                             main = "Category CUSUM chart", xlab = "time",
                             ylab = "statistic", col = NULL, ...) {
  contributions <- checkFlag(contributions, "contributions")
  maxSignals <- checkWhole(maxSignals, "maxSignals", lower = 1, upper = 1000)
  d <- length(x$p0)
  col <- checkColours(col, "col", n = c(1L, d))
  if (is.null(col)) col <- grDevices::hcl.colors(d, "Dark 3")
  if (contributions) {
    op <- par(no.readonly = TRUE)
    on.exit(par(op))
    layout(matrix(1:2, ncol = 1L), heights = c(1.3, 1))
    par(mar = c(4.1, 4.1, 2.6, 1.1))
  }

  tt <- x$time
  y <- x$statistic
  s <- x$signals
  top <- max(c(x$h, y), na.rm = TRUE)
  done <- which(!is.na(y))
  shown <- done[.thinPath(y[done])]
  plot(tt[shown], y[shown], type = "l", xlim = range(tt),
       ylim = c(0, 1.25 * top), main = main, xlab = xlab, ylab = ylab, ...)
  abline(h = x$h, lty = 2, col = "red")
  nRestarts <- length(x$restarts)
  if (nRestarts && nRestarts <= .maxRestartLines) {
    abline(v = tt[x$restarts], lty = 3, col = "grey55")
  }
  if (length(s)) points(tt[s], y[s], pch = 19, col = "red")
  key <- c("statistic", sprintf("limit h = %s", format(x$h, digits = 4)))
  lty <- c(1, 2); pch <- c(NA, NA); kcol <- c("black", "red")
  if (length(s)) {
    key <- c(key, if (x$restart) "signal" else "signal (chart stops)")
    lty <- c(lty, NA); pch <- c(pch, 19); kcol <- c(kcol, "red")
  }
  if (nRestarts && nRestarts <= .maxRestartLines) {
    key <- c(key, "restart"); lty <- c(lty, 3); pch <- c(pch, NA)
    kcol <- c(kcol, "grey55")
  } else if (nRestarts) {
    key <- c(key, sprintf("%d restarts (not drawn)", nRestarts))
    lty <- c(lty, NA); pch <- c(pch, NA); kcol <- c(kcol, "grey55")
  }
  legend("topleft", legend = key, lty = lty, pch = pch, col = kcol,
         bty = "n", cex = 0.8, horiz = TRUE)

  if (contributions) {
    at <- if (length(s)) s[seq_len(min(length(s), maxSignals))] else
      which.max(y)
    title2 <- if (!length(s)) {
      "No signal: category contributions at the largest statistic"
    } else if (length(s) > length(at)) {
      sprintf("Category contributions at the first %d of %d signals",
              length(at), length(s))
    } else {
      "Category contributions at the signals"
    }
    starts <- .segmentStarts(x, at)
    m <- t(x$contributions[at, , drop = FALSE])
    colnames(m) <- .timeText(x, at)
    mids <- barplot(m, beside = TRUE, col = col, ylim = c(0, 1.75 * max(m, 1e-9)),
                    main = title2, xlab = "signal at time", ylab = "term of the distance",
                    cex.main = 1)
    # Above each bar that matters (at least 5% of the tallest): whether the
    # category was seen more (+) or less (-) often than expected since the
    # last reset.
    dir <- vapply(seq_along(at), function(j) {
      unname(.diagnosis(x, at[j], starts[j])$direction)
    }, character(d))
    dir[m < 0.05 * max(m)] <- ""
    text(mids, m, labels = dir, pos = 3, cex = 0.9, offset = 0.25)
    mtext("+/-: the category was seen more/less often than expected since the last reset",
          side = 3, line = 0.2, cex = 0.7)
    legend("topright", legend = x$categories, fill = col, bty = "n",
           cex = 0.8, horiz = TRUE)
  }
  invisible(x)
}
