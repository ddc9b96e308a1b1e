# eventsToSignal(): at time points of a chart on data, how many more
# observations of each category, added to the sample seen at that time
# point, would have made the chart signal there. The chart is rerun from
# its data in the engine (src/core/monitor.cpp), which searches the
# count per category with the chart's own steps. Help page:
# man/eventsToSignal.Rd; summary() of a chart shows it at the last point.

eventsToSignal <- function(chart, at = NULL) {
  if (!inherits(chart, "dorvikCusum")) {
    .refuse("chart", "be a chart on data, a result of catCusum()", chart)
  }
  .checkChart(chart, "chart")
  nT <- length(chart$statistic)
  if (is.null(at)) {
    at <- seq_len(nT)
  } else {
    if (!is.numeric(at) || !length(at) || anyNA(at) || any(at != round(at)) ||
        any(at < 1 | at > nT)) {
      .refuse("at", sprintf("be time points of the chart, whole numbers in 1..%d", nT), at)
    }
    at <- as.integer(at)
  }
  .eventsAt(chart, at)
}

# The engine's matrix at the points at: a row per point, named by it, a
# column per category.
.eventsAt <- function(chart, at) {
  nT <- length(chart$statistic)
  want <- logical(nT)
  want[at] <- TRUE
  engineX <- if (is.null(chart$counts)) chart$labels else t(chart$counts)
  res <- .Call(C_dorvik_events_to_signal$address, engineX,
               .engineP0(chart$p0), chart$k, chart$h, chart$restart, want)
  out <- res[at, , drop = FALSE]
  dimnames(out) <- list(as.character(at), chart$categories)
  out
}

# For summary(): the counts at the last time point, NULL when the chart
# stopped at a signal before it.
.eventsLast <- function(chart) {
  nT <- length(chart$statistic)
  if (!nT || is.na(chart$statistic[nT])) return(NULL)
  .checkChart(chart, "object")
  list(point = nT, events = .eventsAt(chart, nT)[1L, ])
}
