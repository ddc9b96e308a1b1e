# catCusum(p0 = P): the risk-adjusted chart, whose in-control probabilities
# change from time point to time point (a row of P per time point, fitted
# probabilities of the cases, say): the checks of such a P.

# A checked P against the data: a row per time point, a column per category.
.matchP0Rows <- function(P, nT, cats, name = "p0", dataName = "x") {
  if (ncol(P) != length(cats)) {
    stop(sprintf("'%s' must have one column per category (%d: %s); it has %d",
                 name, length(cats), .catList(cats), ncol(P)), call. = FALSE)
  }
  if (nrow(P) != nT) {
    stop(sprintf("'%s' must have one row per time point of '%s' (%d); it has %d",
                 name, dataName, nT, nrow(P)), call. = FALSE)
  }
  colnames(P) <- cats
  P
}

# p0 as the engine takes it: a vector, or a d x T matrix (a column per time
# point, each step reading its probabilities contiguously).
.engineP0 <- function(p0) if (is.matrix(p0)) unname(t(p0)) else unname(p0)
