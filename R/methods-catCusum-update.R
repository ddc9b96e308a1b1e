# update() of a catCusum() result: the chart continued with new data from
# the state it ended in (accumulators and statistic, kept in the result),
# so that the result is the one a single call on all the data gives: the
# same statistic, signals, restarts and contributions, bit for bit. A chart
# can thus run batch by batch and be kept between batches with saveRDS().
# Help page: man/update.dorvikCusum.Rd.

update.dorvikCusum <- function(object, newdata, p0 = NULL, ...) {
  if (...length()) {
    stop(paste0("update() of a chart takes only 'newdata' (and 'p0' for a ",
                "risk-adjusted chart); the chart's k, h and restart stay as ",
                "they are (call catCusum() for another chart)"), call. = FALSE)
  }
  if (missing(newdata) || is.null(newdata)) .refuse("newdata", "be given", NULL)
  if (is.null(object$state)) {
    stop(paste0("'object' holds no state to continue from (made by an older ",
                "version of dorvik); run catCusum() on all the data once"),
         call. = FALSE)
  }
  .checkChart(object, "object", state = TRUE)
  varying <- is.matrix(object$p0)
  # A chart on a design's schedule takes the schedule's next rows.
  scheduled <- varying && !is.null(object$schedule)
  if (scheduled && !is.null(p0)) {
    stop(paste0("the chart follows its design's schedule, whose next rows are ",
                "the new time points' p0; leave 'p0' out"), call. = FALSE)
  }
  if (varying && !scheduled && is.null(p0)) {
    stop(paste0("the chart is risk-adjusted: give 'p0', the in-control ",
                "probabilities of the new time points (a row per time point)"),
         call. = FALSE)
  }
  if (!varying && !is.null(p0)) {
    stop(paste0("the chart's p0 stays as it is; 'p0' is taken only by a ",
                "risk-adjusted chart (made with a matrix 'p0')"), call. = FALSE)
  }
  cats <- object$categories
  # The rule of catCusum(): a factor's levels are the chart's categories,
  # in any order, none missing and none more.
  if (is.factor(newdata) &&
      !(setequal(levels(newdata), cats) && nlevels(newdata) == length(cats))) {
    stop(sprintf("the levels of 'newdata' (%s) do not match the chart's categories (%s)",
                 .catList(levels(newdata)), .catList(cats)), call. = FALSE)
  }
  .checkLabelFrame(newdata, "newdata")
  # Counts whose columns are named are read by name, as catCusum() reads
  # them: the chart's categories in its order, none other.
  if (.isCounts(newdata) && !is.null(colnames(newdata)) &&
      !identical(as.character(colnames(newdata)), cats)) {
    given <- as.character(colnames(newdata))
    stop(sprintf(paste0("the column names of 'newdata' (%s) do not match the chart's ",
                        "categories (%s)%s"), .catList(given), .catList(cats),
                 if (setequal(given, cats) && length(given) == length(cats)) {
                   sprintf("; put its columns in the chart's order: newdata[, c(%s)]",
                           paste(dQuote(cats, FALSE), collapse = ", "))
                 } else ""), call. = FALSE)
  }
  if (stats::is.ts(newdata)) .checkContinuing(object, newdata)
  data <- .categorise(newdata, "newdata", cats, object$breaks)
  grouped <- !is.null(object$counts)
  if (grouped != !is.null(data$counts)) {
    stop(sprintf(paste0("'newdata' must be %s, as the chart's data are; got %s"),
                 if (grouped) "a matrix or data frame of counts (one row per time point)"
                 else "category labels (one observation per time point)",
                 .describe(newdata)), call. = FALSE)
  }
  nOld <- length(object$statistic)
  nNew <- length(data$time)
  if (scheduled) {
    p0 <- .scheduleRows(object$schedule, nOld, nNew, "newdata")
    .checkScheduleSizes(object$schedule$n, nOld,
                        if (grouped) data$n else rep(1L, nNew), "newdata")
  } else if (varying) {
    # One new time point's row may come as a plain vector (P[i, ]).
    if (is.numeric(p0) && is.null(dim(p0))) {
      p0 <- matrix(p0, nrow = 1L, dimnames = list(NULL, names(p0)))
    }
    if (!is.null(colnames(p0)) &&
        !identical(as.character(colnames(p0)), as.character(cats))) {
      stop(sprintf("the column names of 'p0' (%s) do not match the chart's categories (%s)",
                   .catList(colnames(p0)), .catList(cats)), call. = FALSE)
    }
    p0 <- .matchP0Rows(.checkP0Rows(p0, "p0"), nNew, cats, "p0", "newdata")
  }
  # Every time point's contributions where the chart kept them.
  all <- !is.null(object$contributions)
  if (!is.na(object$stopped)) {
    # The chart stopped at its signal; later time points are not charted.
    res <- list(statistic = rep(NA_real_, nNew), distance = rep(NA_real_, if (all) nNew else 0L),
                contributions = matrix(NA_real_, if (all) nNew else 0L, length(cats)),
                signals = integer(0L), state = object$state)
    sums <- object$sums
  } else {
    engineX <- if (grouped) t(data$counts) else data$labels
    res <- .Call(C_dorvik_monitor$address, engineX,
                 .engineP0(if (varying) p0 else object$p0),
                 object$k, object$h, object$restart, object$state, all,
                 .nearGap(object$h))
    .warnNearLimit(res$statistic, object$h, res$near)
    sums <- .continuedSums(object, res, nOld)
  }
  colnames(res$contributions) <- cats
  out <- object
  out$statistic <- c(object$statistic, res$statistic)
  if (all) {
    out$distance <- c(object$distance, res$distance)
    out$contributions <- rbind(object$contributions, res$contributions)
  }
  out$signals <- c(object$signals, res$signals + nOld)
  if (varying) out$p0 <- rbind(object$p0, p0)
  out$time <- c(object$time, .continuedTime(object$time, newdata, nNew))
  # A time series chart ends where its new part ends.
  if (!is.null(object$tsp)) {
    out$tsp <- c(object$tsp[1L],
                 if (stats::is.ts(newdata)) stats::tsp(newdata)[2L] else out$time[length(out$time)],
                 object$tsp[3L])
  }
  if (grouped) {
    out$counts <- rbind(object$counts, data$counts)
    out$n <- c(object$n, data$n)
  } else {
    out$labels <- c(object$labels, data$labels)
  }
  nT <- nOld + nNew
  if (object$restart) out$restarts <- out$signals[out$signals < nT] + 1L
  if (!object$restart && length(out$signals)) out$stopped <- out$signals[1L]
  out$state <- res$state
  out$sums <- sums
  out
}

# A time series of new data must go on from the chart's last time point,
# one step later, at the chart's frequency: time that runs back, repeats or
# jumps is refused.
.checkContinuing <- function(object, newdata) {
  tp <- stats::tsp(newdata)
  n <- length(object$time)
  if (!is.null(object$tsp) && abs(tp[3L] - object$tsp[3L]) > 1e-8 * object$tsp[3L]) {
    stop(sprintf(paste0("'newdata' has frequency %s, but the chart's time ",
                        "series has frequency %s"), format(tp[3L]),
                 format(object$tsp[3L])), call. = FALSE)
  }
  step <- if (!is.null(object$tsp)) 1 / object$tsp[3L] else
    if (n >= 2L) object$time[n] - object$time[n - 1L] else 1
  nextTime <- object$time[n] + step
  if (abs(tp[1L] - nextTime) > 1e-5 * step) {
    stop(sprintf(paste0("'newdata' must continue the chart's time: it starts ",
                        "at %s, but the chart ends at %s, so the next time ",
                        "point is %s"), format(tp[1L], digits = 10),
                 format(object$time[n], digits = 10), format(nextTime, digits = 10)),
         call. = FALSE)
  }
  invisible(NULL)
}

# The time of the new points: their own for a time series, else the chart's
# time continued (1, 2, ... by default) in its last step.
.continuedTime <- function(time, newdata, nNew) {
  if (stats::is.ts(newdata)) return(as.numeric(stats::time(newdata)))
  n <- length(time)
  if (is.integer(time)) return(time[n] + seq_len(nNew))
  step <- if (n >= 2L) time[n] - time[n - 1L] else 1
  time[n] + step * seq_len(nNew)
}
