# estimateP0(): the in-control probabilities from a reference sample, the
# one estimator behind every `reference =` of the package (catCusum(),
# hSearch(), the bootstrap of an adjusted limit). p0 = (counts + pseudo) /
# (m + d pseudo), from the counts per category of the m reference
# observations. Help page: man/estimateP0.Rd.

estimateP0 <- function(reference, levels = NULL, breaks = NULL, pseudo = 0) {
  if (!is.null(levels)) levels <- .checkLevels(levels)
  if (!is.null(breaks)) breaks <- .checkBreaks(breaks, "breaks")
  est <- .reference(reference, levels = levels, breaks = breaks,
                    pseudo = pseudo)
  structure(est$p0, counts = est$counts, pseudo = est$pseudo)
}

# The estimate as the package uses it: list(p0, counts, m, pseudo, cats),
# p0 and counts named by category. cats: the categories when the caller knows
# them already (catCusum(), from its data), else they come from the
# reference as catCusum() reads them.
.reference <- function(reference, cats = NULL, levels = NULL, breaks = NULL,
                       pseudo = 0, name = "reference") {
  pseudo <- .checkNumber(pseudo, "pseudo", lower = 0)
  if (is.null(reference)) .refuse(name, "be given", reference)
  .checkReferenceData(reference, name, breaks, breaksTaken = !missing(breaks))
  if (.isCountTable(reference)) {
    data <- list(counts = .tableCounts(reference, name, cats, levels, breaks))
    if (is.null(cats)) cats <- colnames(data$counts)
  } else {
    if (is.null(cats)) {
      cats <- .categories(NULL, NULL, NULL, levels, reference, breaks)
    }
    data <- .categorise(reference, name, cats, breaks)
  }
  counts <- stats::setNames(as.numeric(.totals(data, length(cats))), cats)
  if (sum(counts > 0) < 2L) {
    stop(sprintf(paste0("'%s' must have observations in at least two ",
                        "categories; all %s of its observations are in %s"),
                 name, format(sum(counts)),
                 dQuote(cats[which.max(counts)], FALSE)), call. = FALSE)
  }
  empty <- which(counts == 0)
  if (length(empty) && pseudo == 0) {
    stop(sprintf(paste0(
      "'%s' has no observation in category %s; p0 must be > 0 in every ",
      "category: merge categories, use a longer reference, or give 'pseudo' ",
      "a count to add to every category (0.5 is a common choice)"),
      name, dQuote(cats[empty[1L]], FALSE)), call. = FALSE)
  }
  m <- sum(counts)
  list(p0 = .estimate(counts, pseudo), counts = counts, m = m,
       pseudo = pseudo, cats = cats)
}

# A reference is data: labels, a factor, counts. A numeric vector of
# fractions is either probabilities (summing to 1: p0 given in the wrong
# place) or measurements, which need categories first; said before its
# entries are read as labels 1..d. breaksTaken: whether the caller takes
# 'breaks' (catCusum(), estimateP0()); the designs take categorised data.
.checkReferenceData <- function(reference, name, breaks, breaksTaken) {
  if (!is.null(breaks) || !is.numeric(reference) || is.object(reference) ||
      !is.null(dim(reference)) || !length(reference) || !all(is.finite(reference)) ||
      all(reference == round(reference))) {
    return(invisible())
  }
  if (length(reference) >= 2L && all(reference >= 0 & reference <= 1) &&
      abs(sum(reference) - 1) <= 1e-7) {
    stop(sprintf(paste0(
      "'%s' holds the in-control data (category labels, a factor, or counts), ",
      "not probabilities; its %d entries sum to 1, as p0's do: give them as 'p0'"),
      name, length(reference)), call. = FALSE)
  }
  if (!breaksTaken) {
    stop(sprintf(paste0(
      "'%s' must be category labels (a factor, or integers 1..d) or counts; ",
      "entry %d is %s, a measurement: categorise the measurements first, as ",
      "catCut(x, catBreaks(x, d = 3)) does"), name,
      which(reference != round(reference))[1L],
      format(reference[reference != round(reference)][1L], digits = 15)), call. = FALSE)
  }
  invisible()
}

# The estimator itself, for counts of m observations (also the bootstrap's
# counts, one column per replicate).
.estimate <- function(counts, pseudo) {
  if (is.matrix(counts)) {
    return(sweep(counts + pseudo, 2L, colSums(counts) + nrow(counts) * pseudo, "/"))
  }
  (counts + pseudo) / (sum(counts) + length(counts) * pseudo)
}

# A vector of counts per category: a one-way table (as from table()).
.isCountTable <- function(x) is.table(x) && length(dim(x)) == 1L

# A one-way table of counts as a one-row count matrix with the categories as
# column names: matched to cats (or levels) by name when it has names (a
# category it does not name has count 0), by position otherwise.
.tableCounts <- function(x, name, cats, levels, breaks) {
  if (!is.null(breaks)) {
    .refuse(name, "be a numeric vector of measurements, since 'breaks' is given", x)
  }
  want <- if (is.null(cats)) levels else cats
  nm <- names(x)
  if (is.null(want)) want <- if (is.null(nm)) as.character(seq_along(x)) else nm
  if (!is.null(nm) && all(nm %in% want) && !anyDuplicated(nm)) {
    # A table of the values seen (table() of labels) lacks the empty ones.
    x <- stats::setNames(as.vector(x)[match(want, nm)], want)
    x[is.na(x)] <- 0
  } else if (!is.null(nm) || length(x) != length(want)) {
    stop(sprintf("the names of '%s' (%s) do not match the categories (%s)",
                 name, .catList(if (is.null(nm)) seq_along(x) else nm),
                 .catList(want)), call. = FALSE)
  }
  if (length(want) < 2L) {
    stop(sprintf("the chart needs at least two categories; '%s' has %d",
                 name, length(want)), call. = FALSE)
  }
  counts <- .checkCounts(matrix(as.vector(x), nrow = 1L), name, want)
  colnames(counts) <- want
  counts
}
