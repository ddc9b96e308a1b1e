# print() and summary() for catCusum() results (plot() in
# R/methods-catCusum-plot.R); documented in man/print.dorvikCusum.Rd.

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
  if (is.matrix(x$p0) && !is.null(x$schedule)) {
    return(sprintf("p0 from the design's schedule, time points 1 to %d of its %d",
                   nrow(x$p0), x$schedule$periods))
  }
  if (is.matrix(x$p0)) return("p0 given per time point (risk-adjusted)")
  ref <- x$reference
  if (is.null(ref)) return("p0 given")
  adj <- ref$adjusted
  sprintf("p0 estimated from a reference of %s%s",
          .count(ref$size, "observation"),
          if (is.null(adj)) "" else sprintf(paste0(
            ", h adjusted for the estimate (true in-control ARL >= %s with ",
            "probability %s)"), format(adj$arl0), format(adj$coverage)))
}

print.dorvikCusum <- function(x, digits = 4L, ...) {
  digits <- .checkDigits(digits)
  nObs <- if (is.null(x$n)) length(x$statistic) else sum(x$n)
  cat(sprintf("Category CUSUM chart on %s (%s), d = %d, k = %s, h = %s\n",
              .count(length(x$statistic), "time point"), .count(nObs, "observation"),
              length(x$categories), format(x$k, digits = digits),
              format(x$h, digits = digits)))
  if (is.matrix(x$p0)) {
    writeLines(strwrap(paste0(.p0Text(x), "; their means over the time points:"),
                       width = getOption("width")))
    print(colMeans(x$p0), digits = digits)
  } else {
    writeLines(strwrap(paste0(.p0Text(x), ":"), width = getOption("width")))
    print(x$p0, digits = digits)
  }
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
  if (is.null(x$counts)) tabulate(x$labels[points], length(x$categories)) else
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
                 contribution = unname(.contributionsAt(x, i)[1L, ]))
  colnames(table) <- x$categories
  direction <- ifelse(observed > expected, "+", ifelse(observed < expected, "-", "="))
  names(direction) <- x$categories
  seg <- seq.int(from, i)
  list(point = i, from = from, to = i,
       observations = sum(.segmentCounts(x, seg)), weight = sum(observed),
       statistic = x$statistic[i], distance = .distanceAt(x, i), table = table,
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
    largest = vapply(s, function(i) .largest(.contributionsAt(object, i)[1L, ],
                                             object$categories), ""),
    stringsAsFactors = FALSE)
  .newResult("summary.dorvikCusum", list(chart = object, signals = signals, details = details,
                 atSignal = .diagnosisFrame(details[[1L]]),
                 events = .eventsLast(object),
                 nObs = if (is.null(object$n)) length(object$statistic) else sum(object$n)))
}

print.summary.dorvikCusum <- function(x, digits = 4L, maxSignals = 5L, ...) {
  digits <- .checkDigits(digits)
  maxSignals <- .checkWhole(maxSignals, "maxSignals", lower = 0)
  ch <- x$chart
  cat(sprintf("Category CUSUM chart: %s, %s, d = %d, k = %s, h = %s\n",
              .count(length(ch$statistic), "time point"),
              .count(x$nObs, "observation"), length(ch$categories),
              format(ch$k, digits = digits), format(ch$h, digits = digits)))
  writeLines(strwrap(paste0(.p0Text(ch), "; ", if (ch$restart) "restarts after a signal" else
        "stops at the first signal"), width = getOption("width")))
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
  if (!is.null(x$events)) {
    cat("\n")
    .writeNote(.eventsText(ch, x$events))
  }
  invisible(x)
}

# The line summary() prints for .eventsLast().
.eventsText <- function(chart, last) {
  where <- .pointLabel(chart, last$point)
  ev <- last$events
  if (any(ev == 0)) {
    return(sprintf("The chart signals at the last time point, %s.", where))
  }
  o <- order(ev)
  shown <- vapply(o, function(i) {
    if (is.finite(ev[i])) sprintf("%s more in %s", format(ev[i], scientific = FALSE),
                                  sQuote(names(ev)[i], FALSE))
    else sprintf("no number in %s", sQuote(names(ev)[i], FALSE))
  }, "")
  n <- length(shown)
  either <- if (n > 1L) paste(paste(shown[-n], collapse = ", "), "or", shown[n]) else shown
  paste0("Events to a signal at the last time point, ", where, ": ",
         either, " (one category alone, added to that time point's ",
         "sample) would have made it signal.")
}
