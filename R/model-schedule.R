# A known schedule: the in-control probabilities and the number of
# observations of every time point of the next T known in advance (seasonal
# probabilities, varying counts per period). Its rows are used in order:
# time point t draws its sample of n[t] from row t of p0 and the chart
# judges it against that row (the layout catCusum() reads for a count matrix
# with a row of p0 per time point). A run that has not signalled by time
# point T is a non-alarm: the engine simulates no period past T and ends
# such a run capped at T + 1 (src/core/run_set.cpp). Accepted as p0 by
# arlCurve() and by hSearch(within =, alpha =). Help page: man/schedule.Rd.

schedule <- function(p0, n = 1) {
  if (missing(p0)) stop("'p0' is missing: give a matrix with a row of probabilities per time point", call. = FALSE)
  if (!.isCounts(p0)) {
    .refuse("p0", "be a numeric matrix or data frame with a row of probabilities per time point", p0)
  }
  cats <- .modelNames(p0)$cats
  P <- .checkP0Rows(p0, "p0")
  nT <- nrow(P)
  if (nT >= .runCap) {
    stop(sprintf("'p0' must have fewer than %d rows (time points); it has %d",
                 .runCap, nT), call. = FALSE)
  }
  if (!is.numeric(n) || !(length(n) %in% c(1L, nT)) || anyNA(n) ||
      !all(is.finite(n)) || any(n < 1) || any(n != round(n)) ||
      any(n > .Machine$integer.max)) {
    .refuse("n", paste0("be the number of observations per time point: one ",
                        "whole number >= 1", if (nT > 1L)
                          sprintf(" or %d of them (one per row of 'p0')", nT)), n)
  }
  n <- rep_len(as.integer(n), nT)
  colnames(P) <- cats
  .newResult("dorvikSchedule", list(p0 = P, n = n, periods = nT))
}

.isSchedule <- function(p) inherits(p, "dorvikSchedule")

print.dorvikSchedule <- function(x, ...) {
  n <- x$n
  cat(sprintf("Schedule of %d time points, %d categories; %s\n", x$periods,
              ncol(x$p0),
              if (all(n == n[1L])) sprintf("%d observation%s per time point", n[1L],
                                           if (n[1L] == 1L) "" else "s")
              else sprintf("%d to %d observations per time point (%s in all)",
                           min(n), max(n), format(sum(as.double(n))))))
  cat("in-control probabilities, range over the time points:\n")
  r <- apply(x$p0, 2L, range)
  rownames(r) <- c("min", "max")
  print(r, digits = 4)
  invisible(x)
}

# The allowance against a schedule: the chart resets at every step of a time
# point when k is at or above what one of its samples can give from rest,
# n (1 - p) / p for its least likely category; refused when that holds at
# every time point.
.checkScheduleAllowance <- function(k, s, name = "k") {
  least <- apply(s$p0, 1L, min)
  kMax <- max(s$n * (1 - least) / least)
  if (k >= kMax) {
    stop(sprintf(paste0(
      "'%s' must be below %s, the largest statistic a time point of the ",
      "schedule can give from rest (n (1 - p) / p for its least likely ",
      "category); with an allowance at or above it the chart resets at every ",
      "step and never signals; got %s"), name, .numberText(kMax),
      .numberText(k)), call. = FALSE)
  }
  invisible(k)
}

# The engine's form of the schedule: the rows as d x T doubles (row t in
# column t) and the sizes.
.engineSchedule <- function(s) list(as.double(t(s$p0)), as.integer(s$n))

