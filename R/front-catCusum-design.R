# catCusum(design = ): the chart's p0, k and h taken from a design, an
# hSearch() or kSearch() result, so that the estimate of p0 a limit was
# designed for and the limit itself always travel together.

.fromDesign <- function(design, given) {
  if (!inherits(design, c("dorvikHSearch", "dorvikKSearch"))) {
    .refuse("design", "be a result of hSearch() or kSearch()", design)
  }
  if (any(given)) {
    stop(sprintf(paste0(
      "'design' gives p0, k and h; do not give %s as well"),
      paste(sQuote(names(given)[given], FALSE), collapse = ", ")),
      call. = FALSE)
  }
  if (!is.finite(design$h)) {
    stop(paste0("'design' has no control limit h (an interrupted search?); ",
                "run the search to its end"), call. = FALSE)
  }
  list(p0 = design$p0, k = design$k, h = design$h)
}

# Sample sizes for a message: the distinct ones, a few at most.
.sizesText <- function(n) {
  u <- sort(unique(n))
  shown <- paste(utils::head(u, 4L), collapse = ", ")
  if (length(u) > 4L) paste0(shown, ", ...") else shown
}

# The rows of p0 given with a case-mix design whose categories are named
# (cats): rows without column names take them; rows with them must name the
# same categories (in any order: the columns are matched to the data).
.designRowNames <- function(p0, cats) {
  if (is.null(cats)) return(p0)
  if (is.null(colnames(p0))) {
    if (ncol(p0) == length(cats)) colnames(p0) <- cats
    return(p0)
  }
  .matchCategories(.modelNames(p0)$cats, cats, "p0", "the column names of",
                   name0 = "design")
  p0
}
