# The categories of data: category names from levels, p0 or a reference;
# labels, factors, measurements (with breaks) and count matrices read as
# counts per category; used by catCusum(), estimateP0() and the designs
# from a reference.

# Category names: a character vector without NA or duplicates, at least two.
.checkLevels <- function(levels) {
  if (!(is.character(levels) || is.numeric(levels) || is.factor(levels)) ||
      length(levels) < 2L || anyNA(levels)) {
    .refuse("levels", "be a vector of at least two category names without NA",
            levels)
  }
  levels <- as.character(levels)
  dup <- anyDuplicated(levels)
  if (dup) {
    stop(sprintf("'levels' must name each category once; %s appears twice",
                 dQuote(levels[dup], FALSE)), call. = FALSE)
  }
  levels
}

.catList <- function(cats, max = 6L) {
  shown <- paste(cats[seq_len(min(length(cats), max))], collapse = ", ")
  if (length(cats) > max) paste0(shown, ", ...") else shown
}

.isCounts <- function(x) is.matrix(x) || is.data.frame(x)

# The categories, in order: from breaks, else the factor levels of x,
# 'levels', the column names of counts, names(p0), the levels of a factor
# reference, the column names of reference counts, in that order; every
# other source given must agree with the first. Without names, 1..d, d from
# p0, the counts' columns or the largest integer label.
.categories <- function(x, d0, p0Names, levels, reference, breaks) {
  .checkLabelFrame(x, "x")
  .checkLabelFrame(reference, "reference")
  if (!is.null(breaks)) {
    d <- length(breaks) + 1L
    if (!is.null(levels) && length(levels) != d) {
      stop(sprintf(paste0("'levels' must name the %d categories that the %d ",
                          "boundaries in 'breaks' make; got %d names"),
                   d, d - 1L, length(levels)), call. = FALSE)
    }
    return(if (is.null(levels)) .breakLabels(breaks) else levels)
  }
  sources <- list(
    "'levels'" = levels,
    "the column names of 'x'" = if (.isCounts(x)) colnames(x),
    "the names of 'p0'" = p0Names,
    "the column names of 'reference'" = if (.isCounts(reference)) colnames(reference),
    "the levels of 'x'" = if (is.factor(x)) levels(x),
    "the levels of 'reference'" = if (is.factor(reference)) levels(reference))
  sources <- Filter(Negate(is.null), sources)
  if (length(sources)) {
    cats <- sources[[1L]]
    # A factor is matched by its values, so its level order may differ;
    # every other source must name the same categories in the same order
    # (the order of p0's probabilities and of the columns of counts).
    for (src in names(sources)[-1L]) {
      other <- sources[[src]]
      same <- if (startsWith(src, "the levels of")) {
        setequal(other, cats) && length(other) == length(cats)
      } else {
        identical(as.character(other), as.character(cats))
      }
      if (!same) {
        stop(sprintf("%s (%s) do not match the categories given by %s (%s)",
                     src, .catList(other), names(sources)[1L],
                     .catList(cats)), call. = FALSE)
      }
    }
    if (length(cats) < 2L) {
      stop(sprintf("the chart needs at least two categories; %s give %d",
                   names(sources)[1L], length(cats)), call. = FALSE)
    }
    return(as.character(cats))
  }
  if (is.character(x)) {
    stop(paste0("character labels in 'x' need their categories: give ",
                "'levels' (or a named 'p0'), or pass 'x' as a factor"),
         call. = FALSE)
  }
  # A character reference alone names no order of its categories either
  # (read as integer labels, its first label would be "outside 1..2").
  if (is.character(reference)) {
    stop(paste0("character labels in 'reference' need their categories: ",
                "pass 'reference' as a factor whose levels are the categories ",
                "in order, or give 'levels' where the function takes it ",
                "(estimateP0(), catCusum())"), call. = FALSE)
  }
  d <- d0
  if (is.null(d) && .isCounts(x)) d <- ncol(x)
  if (is.null(d) && .isCounts(reference)) d <- ncol(reference)
  if (is.null(d)) {
    # Integer labels, categories 1..d from the largest label seen; the
    # labels themselves are checked when they are read.
    top <- function(v) if (is.numeric(v) && !.isCounts(v)) suppressWarnings(max(v, na.rm = TRUE)) else -Inf
    d <- max(top(x), top(reference))
    if (!is.finite(d) || d < 2) d <- 2L
    d <- as.integer(min(d, .Machine$integer.max))
  }
  as.character(seq_len(d))
}

# A data frame is read as counts, a column per category: one of a single
# column of labels (a factor, characters, logicals) is refused with what to
# give instead, before its column name is taken for a category. (A frame
# of several columns with one of text is refused as counts that are not
# numbers, .checkCounts().)
.checkLabelFrame <- function(v, name) {
  if (!is.data.frame(v) || ncol(v) != 1L) return(invisible())
  col <- v[[1L]]
  if (!(is.factor(col) || is.character(col) || is.logical(col))) return(invisible())
  stop(sprintf(paste0(
    "'%s' is a data frame, which is read as counts (a column per category), ",
    "but its one column %s holds labels: give the column itself, %s$%s, for ",
    "one observation per time point"), name, dQuote(names(v), FALSE), name,
    names(v)), call. = FALSE)
}

# Data in one of the accepted forms as list(labels, counts, n, time): labels
# (integer, 1..d) for one observation per time point, else counts (an
# integer time x category matrix); n the sample size at every time point.
.categorise <- function(v, name, cats, breaks) {
  d <- length(cats)
  time <- function(nT) if (stats::is.ts(v)) as.numeric(stats::time(v)) else seq_len(nT)
  if (!is.null(breaks)) {
    if (.isCounts(v) || is.factor(v) || !is.numeric(v)) {
      .refuse(name, "be a numeric vector of measurements, since 'breaks' is given", v)
    }
    v <- .checkContinuous(v, name)
    labels <- findInterval(v, breaks, left.open = TRUE) + 1L
    return(list(labels = labels, counts = NULL, n = NULL, time = time(length(v))))
  }
  if (.isCounts(v)) {
    counts <- .checkCounts(v, name, cats)
    return(list(labels = NULL, counts = counts, n = rowSums(counts),
                time = time(nrow(counts))))
  }
  if (length(v) == 0L || !(is.factor(v) || is.character(v) || is.numeric(v))) {
    .refuse(name, paste0("be category labels (a factor, character or integer ",
                         "vector) or a matrix or data frame of counts"), v)
  }
  if (anyNA(v)) {
    stop(sprintf("'%s' must not contain NA; entry %d is NA", name,
                 which(is.na(v))[1L]), call. = FALSE)
  }
  if (is.factor(v) || is.character(v)) {
    labels <- match(as.character(v), cats)
    out <- which(is.na(labels))
    if (length(out)) {
      stop(sprintf("'%s' has a label outside the categories (%s) at position %d: %s",
                   name, .catList(cats), out[1L],
                   dQuote(as.character(v[out[1L]]), FALSE)), call. = FALSE)
    }
  } else {
    # One pass for the range, one (in blocks) for whole numbers; the first
    # bad label is looked for only when there is one.
    r <- c(min(v), max(v))      # (range() would copy v)
    labels <- if (r[1L] >= 1 && r[2L] <= d) as.integer(v)
    ok <- !is.null(labels) && (is.integer(v) || .allWhole(v, labels))
    out <- if (!ok) which(v != round(v) | v < 1 | v > d)
    if (length(out)) {
      i <- out[1L]
      # Numbers that cannot be labels 1..d (fractions, more distinct values
      # than categories, values far beyond d) are likely measurements.
      measured <- v[i] != round(v[i]) || abs(v[i]) > 10 * d ||
        length(unique(v)) > d
      stop(sprintf(paste0("'%s' has a label outside the categories 1..%d at ",
                          "position %d: %s%s"), name, d, i,
                   format(v[i], digits = 15),
                   if (measured) paste0(" (measurements need ",
                                        "'breaks', see catBreaks())") else ""),
           call. = FALSE)
    }
  }
  list(labels = labels, counts = NULL, n = NULL, time = time(length(v)))
}

# Counts: a numeric matrix or data frame with one column per category,
# whole numbers >= 0 without NA, at least one observation in every row.
.checkCounts <- function(v, name, cats) {
  d <- length(cats)
  if (nrow(v) == 0L) .refuse(name, "have at least one row (time point)", v)
  v <- .numericMatrix(v, name, "counts")
  if (!is.numeric(v)) .refuse(name, "be a numeric matrix of counts", v)
  if (ncol(v) != d) {
    stop(sprintf("'%s' must have one column of counts per category (%d: %s); it has %d",
                 name, d, .catList(cats), ncol(v)), call. = FALSE)
  }
  where <- function(i) {
    r <- (i - 1L) %% nrow(v) + 1L
    sprintf("row %d, column %s", r, .colName(v, (i - 1L) %/% nrow(v) + 1L))
  }
  bad <- which(is.na(v))
  if (length(bad)) {
    stop(sprintf("'%s' must not contain NA; %s is NA", name, where(bad[1L])),
         call. = FALSE)
  }
  bad <- which(v < 0 | v != round(v))
  if (length(bad)) {
    stop(sprintf("'%s' must hold whole counts >= 0; %s is %s", name,
                 where(bad[1L]), format(v[bad[1L]], digits = 15)), call. = FALSE)
  }
  bad <- which(v > .Machine$integer.max)
  if (length(bad)) {
    stop(sprintf("'%s' must hold counts of at most %d (the chart counts in integers); %s is %s",
                 name, .Machine$integer.max, where(bad[1L]),
                 format(v[bad[1L]], digits = 15)), call. = FALSE)
  }
  empty <- which(rowSums(v) == 0)
  if (length(empty)) {
    stop(sprintf(paste0("'%s' has a row of all zeros (row %d); every time ",
                        "point needs at least one observation"), name, empty[1L]),
         call. = FALSE)
  }
  storage.mode(v) <- "integer"
  dimnames(v) <- NULL
  v
}

.colName <- function(v, j) {
  nm <- colnames(v)
  if (is.null(nm) || !nzchar(nm[j])) as.character(j) else sprintf("%d (%s)", j, nm[j])
}

# Observations per category over all time points of categorised data.
.totals <- function(data, d) {
  if (is.null(data$counts)) tabulate(data$labels, d) else colSums(data$counts)
}

# Whether the doubles v equal their integers, block by block.
.allWhole <- function(v, labels) {
  for (from in seq.int(1, length(v), by = .checkBlock)) {
    i <- seq.int(from, min(length(v), from + .checkBlock - 1))
    if (any(labels[i] != v[i])) return(FALSE)
  }
  TRUE
}

# A data frame of numbers as a matrix (anything else as it is); a column
# that is not numeric is refused, naming what the columns must hold.
.numericMatrix <- function(v, name, what) {
  if (!is.data.frame(v)) return(v)
  bad <- which(!vapply(v, is.numeric, logical(1)))
  if (length(bad)) {
    stop(sprintf("'%s' must hold %s in numeric columns; column %s is %s",
                 name, what, .colName(v, bad[1L]), .describe(v[[bad[1L]]])),
         call. = FALSE)
  }
  as.matrix(v)
}
