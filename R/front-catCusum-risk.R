# catCusum(p0 = P): the risk-adjusted chart, whose in-control probabilities
# change from time point to time point (a row of P per time point, fitted
# probabilities of the cases, say): the checks of such a P.

# P: a numeric matrix or data frame, a row of probabilities per time point,
# at least two columns, every entry finite and > 0 (>= 0 with allowZero),
# every row summing to 1 within 1e-7. Returned as a double matrix without
# dimnames. what: how the refusal of a row sum names the rows.
.checkP0Rows <- function(P, name, allowZero = FALSE, what = NULL) {
  if (is.data.frame(P)) {
    bad <- which(!vapply(P, is.numeric, logical(1)))
    if (length(bad)) {
      stop(sprintf("'%s' must hold probabilities in numeric columns; column %s is %s",
                   name, .colName(P, bad[1L]), .describe(P[[bad[1L]]])),
           call. = FALSE)
    }
    P <- as.matrix(P)
  }
  if (!is.numeric(P) || length(dim(P)) != 2L || nrow(P) < 1L || ncol(P) < 2L) {
    .refuse(name, paste0("be a probability vector or a numeric matrix with a ",
                         "row per time point and at least two columns"), P)
  }
  where <- function(i) {
    sprintf("row %d, column %s", (i - 1L) %% nrow(P) + 1L,
            .colName(P, (i - 1L) %/% nrow(P) + 1L))
  }
  bad <- which(is.na(P))
  if (length(bad)) {
    stop(sprintf("'%s' must not contain NA; %s is NA", name, where(bad[1L])),
         call. = FALSE)
  }
  bad <- which(!is.finite(P))
  if (length(bad)) {
    stop(sprintf("'%s' must contain finite probabilities only; %s is %s", name,
                 where(bad[1L]), format(P[bad[1L]])), call. = FALSE)
  }
  bad <- which(if (allowZero) P < 0 else P <= 0)
  if (length(bad)) {
    stop(sprintf(paste0("'%s' must have every entry %s; %s is %s"), name,
                 if (allowZero) ">= 0" else
                   "> 0 (a zero makes the chart's statistic undefined)",
                 where(bad[1L]), format(P[bad[1L]], digits = 15)), call. = FALSE)
  }
  sums <- rowSums(P)
  bad <- which(abs(sums - 1) > 1e-7)
  if (length(bad)) {
    stop(sprintf("'%s' must have every row%s summing to 1 (within 1e-7); row %d sums to %s",
                 name, if (is.null(what)) "" else paste0(" of ", what),
                 bad[1L], format(sums[bad[1L]], digits = 15)), call. = FALSE)
  }
  storage.mode(P) <- "double"
  dimnames(P) <- NULL
  P
}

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
