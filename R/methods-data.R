# The package's results as data frames, and confidence intervals for the
# ARL. Help page: man/as.data.frame.dorvikARL.Rd.

# One row per run: its length (counted from tau) and whether it reached the
# cap; the mean of runLength is the ARL.
as.data.frame.dorvikARL <- function(x, row.names = NULL, optional = FALSE, ...) {
  as.data.frame(runLengths(x), row.names = row.names)
}

# The pieces of the step function on [0, hMax]: on [from, to) the estimate
# is ARL (SE) from `runs` runs, capped of them at the cap; step marks a piece
# that begins at a true step of the chart's statistic.
as.data.frame.dorvikCurve <- function(x, row.names = NULL, optional = FALSE, ...) {
  keep <- x$h <= x$hMax
  data.frame(from = x$h[keep], to = pmin(x$upper[keep], x$hMax), ARL = x$ARL[keep],
             SE = x$SE[keep], runs = x$runs[keep], capped = x$capped[keep],
             step = x$atom[keep], row.names = row.names)
}

# The searches' histories.
as.data.frame.dorvikHSearch <- function(x, row.names = NULL, optional = FALSE, ...) {
  out <- x$history
  if (!is.null(row.names)) row.names(out) <- row.names
  out
}

as.data.frame.dorvikKSearch <- as.data.frame.dorvikHSearch

# One row per time point: the time, the statistic, whether the chart
# signalled there (and, with restart, restarted after it), the sample size
# for grouped data, and every category's contribution to the distance, in
# columns named "contribution.<category>".
as.data.frame.dorvikCusum <- function(x, row.names = NULL, optional = FALSE, ...) {
  nT <- length(x$statistic)
  out <- data.frame(point = seq_len(nT), time = x$time,
                    statistic = x$statistic, signal = seq_len(nT) %in% x$signals,
                    row.names = row.names)
  if (!is.null(x$n)) out$n <- x$n
  # Only where the chart kept them for every time point.
  contrib <- x$contributions
  if (is.null(contrib)) return(out)
  colnames(contrib) <- paste0("contribution.", x$categories)
  cbind(out, as.data.frame(contrib, optional = TRUE))
}

# Normal intervals for the ARL, as predict() gives them: ARL -/+ z SE.
.arlInterval <- function(arl, se, level, rows) {
  level <- .checkNumber(level, "level", lower = 0, upper = 1,
                       lowerInclusive = FALSE, upperInclusive = FALSE)
  a <- (1 - level) / 2
  z <- stats::qnorm(1 - a)
  out <- cbind(arl - z * se, arl + z * se)
  dimnames(out) <- list(rows, sprintf("%s %%", format(100 * c(a, 1 - a),
                                                       trim = TRUE, digits = 3)))
  out
}

.checkParm <- function(parm) {
  if (!missing(parm) && !identical(parm, "ARL") && !identical(parm, 1) &&
      !identical(parm, 1L)) {
    .refuse("parm", "be \"ARL\" (the only parameter)", parm)
  }
}

confint.dorvikARL <- function(object, parm, level = 0.95, ...) {
  .checkParm(parm)
  .arlInterval(object$ARL, object$SE, level, "ARL")
}

# At each h of the curve; NA where the curve is not determined.
confint.dorvikCurve <- function(object, parm, level = 0.95, h, ...) {
  .checkParm(parm)
  if (missing(h)) stop("'h' is missing: give the control limits", call. = FALSE)
  h <- .checkNumbers(h, "h", lower = -Inf)
  i <- .pieceAt(object, h)
  .arlInterval(object$ARL[i], object$SE[i], level,
               sprintf("h = %s", format(h, digits = 6)))
}
