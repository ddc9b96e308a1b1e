# catBreaks() and catCut(): categorising continuous data for the chart, and
# the checks of a set of boundaries. Help page: man/catBreaks.Rd.
#
# A value x falls into category j when b[j - 1] < x <= b[j] (b[0] = -Inf,
# b[d] = Inf), as in cut(); with the boundaries at the reference sample's
# quantiles the d categories are about equally likely in control.

catBreaks <- function(reference, d) {
  reference <- .checkContinuous(reference, "reference")
  d <- checkWhole(d, "d", lower = 2, upper = 1000)
  if (length(reference) < d) {
    stop(sprintf(paste0("'reference' must have at least d = %d values for ",
                        "d categories; it has %d"), d, length(reference)),
         call. = FALSE)
  }
  b <- quantile(reference, probs = seq_len(d - 1L) / d, names = FALSE,
                type = 7)
  tied <- which(diff(b) <= 0)
  if (length(tied)) {
    j <- tied[1L]
    stop(sprintf(paste0("'reference' has too many ties for d = %d equally ",
                        "likely categories: its %d/%d and %d/%d quantiles ",
                        "are both %s; choose a smaller 'd'"), d, j, d,
                 j + 1L, d, format(b[j], digits = 15)), call. = FALSE)
  }
  b
}

catCut <- function(x, breaks) {
  breaks <- .checkBreaks(breaks, "breaks")
  x <- .checkContinuous(x, "x")
  factor(findInterval(x, breaks, left.open = TRUE) + 1L,
         levels = seq_len(length(breaks) + 1L),
         labels = .breakLabels(breaks))
}

# A numeric vector to categorise: non-empty, no NA or NaN (infinite values
# fall into the first or last category).
.checkContinuous <- function(x, name) {
  if (!is.numeric(x) || is.matrix(x) || length(x) == 0L) {
    .refuse(name, "be a non-empty numeric vector", x)
  }
  bad <- which(is.na(x))
  if (length(bad)) {
    stop(sprintf("'%s' must not contain NA; entry %d is %s", name, bad[1L],
                 format(x[bad[1L]])), call. = FALSE)
  }
  x
}

# Boundaries: a non-empty, finite, strictly increasing numeric vector.
.checkBreaks <- function(breaks, name) {
  what <- "be a non-empty numeric vector of finite, strictly increasing boundaries"
  if (!is.numeric(breaks) || length(breaks) == 0L) .refuse(name, what, breaks)
  bad <- which(!is.finite(breaks))
  if (length(bad)) {
    stop(sprintf("'%s' must contain finite numbers only; entry %d is %s",
                 name, bad[1L], format(breaks[bad[1L]])), call. = FALSE)
  }
  bad <- which(diff(breaks) <= 0)
  if (length(bad)) {
    stop(sprintf(paste0("'%s' must be strictly increasing; entry %d (%s) ",
                        "is not above entry %d (%s)"), name, bad[1L] + 1L,
                 format(breaks[bad[1L] + 1L], digits = 15), bad[1L],
                 format(breaks[bad[1L]], digits = 15)), call. = FALSE)
  }
  as.double(breaks)
}

# Category names of the intervals: "<=b1", "(b1,b2]", ..., ">b[d-1]", each
# boundary written with as many digits as it takes to state it exactly (the
# shortest text that reads back as the same number), so that every label
# tells truly which values it holds.
.breakLabels <- function(breaks) {
  b <- vapply(breaks, .numberText, "")
  m <- length(b)
  c(paste0("<=", b[1L]),
    if (m > 1L) paste0("(", b[-m], ",", b[-1L], "]"),
    paste0(">", b[m]))
}
