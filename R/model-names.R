# The categories of what is designed, by name. A named p0 (a probability
# vector with names; a matrix or data frame of risk profiles with column
# names; a case mix made from one) names the categories of everything made
# from it. A p1 with names (a vector; a matrix of shifted profiles or of
# shifts, by its column names; a list of shifts, each by its names; an
# oddsShift() of named odds ratios) is put in p0's order by name, and names
# that do not name p0's categories are an error that shows both; a p1
# without names is taken in p0's order, as is everything when p0 has no
# names. The checks (.checkProb(), .checkP0Rows()) return plain doubles, the
# inputs of the native code: the names are read here before them and put
# back on the results with .withNames().

# list(cats, p1): the category names of p0 (NULL when it has none) and p1
# put in their order by name. name1: how messages call p1.
.modelNames <- function(p0, p1 = NULL, name1 = "p1") {
  cats <- .namesOf(p0, "p0")
  if (is.null(cats) || is.null(p1)) return(list(cats = cats, p1 = p1))
  list(cats = cats, p1 = .toCategories(p1, cats, name1))
}

# p with the category names cats: a vector's names, the column names of a
# matrix (a row per profile or per shift) and of a case mix's profiles, the
# names of every vector of a list. cats NULL leaves p as it is.
.withNames <- function(p, cats) {
  if (is.null(cats) || is.null(p)) return(p)
  if (inherits(p, "dorvikMix")) {
    colnames(p$profiles) <- cats
  } else if (inherits(p, "dorvikSchedule")) {
    colnames(p$p0) <- cats
  } else if (is.matrix(p)) {
    colnames(p) <- cats
  } else if (is.list(p)) {
    p[] <- lapply(p, .withNames, cats = cats)
  } else if (is.numeric(p) && length(p) == length(cats)) {
    names(p) <- cats
  }
  p
}

# The names that p (p0, or one of p1's forms) gives its categories, checked:
# none, or every category named once.
.namesOf <- function(p, name) {
  table <- is.matrix(p) || is.data.frame(p)
  nm <- if (inherits(p, "dorvikMix")) {
    colnames(p$profiles)
  } else if (inherits(p, "dorvikSchedule")) {
    colnames(p$p0)
  } else if (table) {
    colnames(p)
  } else if (inherits(p, "dorvikOddsShift")) {
    names(attr(p, "ratio"))
  } else if (is.atomic(p)) {
    names(p)
  }
  if (is.null(nm)) return(NULL)
  nm <- as.character(nm)
  what <- if (table || inherits(p, "dorvikMix")) "the column names" else "the names"
  if (anyNA(nm) || !all(nzchar(nm))) {
    # cbind(a, b, 1 - a - b) names the columns of its named arguments only.
    j <- which(is.na(nm) | !nzchar(nm))[1L]
    stop(sprintf(paste0("%s of '%s' must name every category or none; ",
                        "category %d has no name (named: %s): name it, as ",
                        "cbind(a, b, c = 1 - a - b) does, or drop the names ",
                        "with unname()"), what, name, j,
                 .catList(nm[!is.na(nm) & nzchar(nm)])), call. = FALSE)
  }
  dup <- anyDuplicated(nm)
  if (dup) {
    stop(sprintf("%s of '%s' must name each category once; %s appears twice",
                 what, name, dQuote(nm[dup], FALSE)), call. = FALSE)
  }
  nm
}

# p1 in the order of the categories cats. A list is matched element by
# element (its own names label the shifts, not categories); a function
# other than oddsShift() is a function of a profile in p0's order.
.toCategories <- function(p1, cats, name) {
  if (inherits(p1, "dorvikOddsShift")) {
    at <- .matchCategories(.namesOf(p1, name), cats, name,
                           "the names of the odds ratios of")
    return(if (is.null(at)) p1 else oddsShift(attr(p1, "ratio")[at]))
  }
  if (is.function(p1)) return(p1)
  if (is.matrix(p1) || is.data.frame(p1)) {
    at <- .matchCategories(.namesOf(p1, name), cats, name, "the column names of")
    return(if (is.null(at)) p1 else p1[, at, drop = FALSE])
  }
  if (is.list(p1)) {
    for (j in seq_along(p1)) {
      p1[j] <- list(.toCategories(p1[[j]], cats, sprintf("%s[[%d]]", name, j)))
    }
    return(p1)
  }
  if (!is.numeric(p1)) return(p1)    # refused by the checks that follow
  at <- .matchCategories(.namesOf(p1, name), cats, name, "the names of")
  if (is.null(at)) p1 else p1[at]
}

# The positions of the categories cats among the names nm (NULL for no
# names: positional); names that are not the same set are an error.
# name0: what gives the categories.
.matchCategories <- function(nm, cats, name, what, name0 = "p0") {
  if (is.null(nm)) return(NULL)
  at <- match(cats, nm)
  if (length(nm) != length(cats) || anyNA(at)) {
    stop(sprintf(paste0("%s '%s' (%s) do not match the categories of '%s' ",
                        "(%s): a named '%s' is matched to '%s' by name"),
                 what, name, .nameText(nm), name0, .nameText(cats),
                 sub("\\[\\[.*", "", name), name0), call. = FALSE)
  }
  at
}

.nameText <- function(nm) paste(nm, collapse = ", ")
