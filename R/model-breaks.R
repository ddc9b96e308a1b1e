# catBreaks() and catCut(): categorising continuous data for the chart, and
# the checks of a set of boundaries. Help page: man/catBreaks.Rd.
#
# A value x falls into category j when b[j - 1] < x <= b[j] (b[0] = -Inf,
# b[d] = Inf), as in cut(); with the boundaries at the reference sample's
# quantiles the d categories are about equally likely in control.

catBreaks <- function(reference, d) {
  reference <- .checkContinuous(reference, "reference")
  d <- .checkWhole(d, "d", lower = 2, upper = 1000)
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
  .shortLabels(b, reference)
}

# The boundaries with the numbers their labels show: for each, the decimal
# with the fewest places (nearest the boundary among them) that puts every
# reference value on the same side as the boundary does, so that the
# reference's categories read as they are (1027 for the 1026.6666666666667
# between 1020 and 1030). Kept with the boundaries they were made for; where
# two would coincide, the exact values are shown instead.
.shortLabels <- function(b, reference) {
  s <- sort(reference)
  short <- vapply(b, function(v) {
    below <- s[s <= v]
    lo <- if (length(below)) below[length(below)] else -Inf
    hi <- if (length(below) < length(s)) s[length(below) + 1L] else Inf
    for (places in 0:15) {
      unit <- 10^-places
      cand <- c(round(v, places), floor(v / unit) * unit, ceiling(v / unit) * unit)
      text <- formatC(cand, format = "f", digits = places)
      back <- as.double(text)
      fits <- back >= lo & back < hi
      if (any(fits)) return(text[fits][which.min(abs(back[fits] - v))])
    }
    .numberText(v)
  }, "")
  if (anyDuplicated(short)) return(b)
  structure(b, labels = structure(short, at = as.double(b)),
            class = "dorvikBreaks")
}

print.dorvikBreaks <- function(x, ...) {
  print(as.vector(x), ...)
  lab <- .breakLabels(.checkBreaks(x, "x"))
  writeLines(strwrap(paste0(
    "categories ", paste(lab, collapse = ", "), " (labelled by the decimals ",
    "with the fewest places that split the reference as the boundaries do)"),
    width = getOption("width")))
  invisible(x)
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
  labels <- attr(breaks, "labels")
  breaks <- as.double(breaks)
  # Short labels travel only with the boundaries they were made for.
  if (is.character(labels) && length(labels) == length(breaks) &&
      identical(attr(labels, "at"), breaks)) {
    attr(breaks, "labels") <- labels
  }
  breaks
}

# Category names of the intervals: "<=b1", "(b1,b2]", ..., ">b[d-1]". The
# boundaries of catBreaks() carry their short labels; any others are written
# with as many digits as it takes to state them exactly (the shortest text
# that reads back as the same number).
.breakLabels <- function(breaks) {
  b <- attr(breaks, "labels")
  b <- if (is.null(b)) vapply(as.double(breaks), .numberText, "") else as.vector(b)
  m <- length(b)
  c(paste0("<=", b[1L]),
    if (m > 1L) paste0("(", b[-m], ",", b[-1L], "]"),
    paste0(">", b[m]))
}
