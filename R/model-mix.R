# Design with a case mix: p0 a matrix of risk profiles (a row per case, the
# fitted probabilities of the reference cases, say). Every simulated time
# point draws a profile (uniformly, or by the given weights), then its
# category (or, with n > 1, a sample of n) from that profile in control or
# from the profile shifted by p1 out of control; the chart judges it
# against the profile itself (the risk-adjusted chart of catCusum(p0 = P)).
# The engine keeps one draw plan per distinct profile
# (src/core/run_set.cpp).

# The number of categories of a p0 or p1: a probability vector or a mix.
.nCat <- function(p) {
  if (inherits(p, "dorvikMix")) ncol(p$profiles)
  else if (inherits(p, "dorvikSchedule")) ncol(p$p0)
  else length(p)
}

.isMix <- function(p) inherits(p, "dorvikMix")

# The case mix of a design from p0 (M x d profiles), p1 (NULL: in control;
# a function of a profile, such as oddsShift(); or an M x d matrix of
# shifted profiles, row by row) and weights (NULL or M weights >= 0):
# list(p0, p1), two "dorvikMix" objects on the same distinct profiles
# (rows equal in both p0 and p1 are merged, their weights added).
.caseMix <- function(p0, p1 = NULL, weights = NULL) {
  model <- .modelNames(p0, p1)    # a named p1 in p0's order (model-names.R)
  names0 <- model$cats
  p1 <- model$p1
  P0 <- .checkP0Rows(p0, "p0")
  M <- nrow(P0); d <- ncol(P0)
  P1 <- if (is.null(p1)) {
    P0
  } else if (is.function(p1)) {
    rows <- lapply(seq_len(M), function(i) p1(P0[i, ]))
    bad <- which(!vapply(rows, function(r) is.numeric(r) && length(r) == d, TRUE))
    if (length(bad)) {
      stop(sprintf(paste0("'p1' must return a vector of %d probabilities for ",
                          "every profile; for row %d of 'p0' it returned %s"),
                   d, bad[1L], .describe(rows[[bad[1L]]])), call. = FALSE)
    }
    .checkP0Rows(matrix(unlist(rows, use.names = FALSE), M, d, byrow = TRUE),
                 "p1", allowZero = TRUE, what = "the shifted profiles")
  } else if (.isCounts(p1)) {
    S <- .checkP0Rows(p1, "p1", allowZero = TRUE)
    if (!identical(dim(S), dim(P0))) {
      stop(sprintf(paste0("'p1' must have the dimensions of 'p0' (%d x %d): a ",
                          "shifted profile per profile; got %d x %d"),
                   M, d, nrow(S), ncol(S)), call. = FALSE)
    }
    S
  } else {
    .refuse("p1", paste0("be, with a matrix 'p0' of profiles, a function of a ",
                         "profile (such as oddsShift()) or a matrix of the ",
                         "shifted profiles, a row per row of 'p0'"), p1)
  }
  weights0 <- weights
  if (!is.null(weights)) {
    if (!is.numeric(weights) || length(weights) != M || anyNA(weights) ||
        !all(is.finite(weights)) || any(weights < 0) || sum(weights) <= 0) {
      .refuse("weights", sprintf(paste0(
        "be %d finite weights >= 0 (one per row of 'p0'), not all 0"), M), weights)
    }
    weights <- as.double(weights)
  }
  # Distinct profiles: one draw plan each; merged rows keep their weight.
  # Exact equality of whole rows, by a radix sort of the columns and a
  # comparison of neighbours (no text keys: fast for 10^5 profiles).
  both <- cbind(P0, P1)
  o <- do.call(order, c(lapply(seq_len(ncol(both)), function(j) both[, j]),
                        method = "radix"))
  sorted <- both[o, , drop = FALSE]
  same <- c(FALSE, rowSums(sorted[-1L, , drop = FALSE] !=
                             sorted[-M, , drop = FALSE]) == 0)
  group <- integer(M)
  group[o] <- cumsum(!same)
  first <- !duplicated(group)
  if (!all(first)) {
    w <- if (is.null(weights)) rep(1, M) else weights
    weights <- as.vector(rowsum(w, match(group, group[first]), reorder = TRUE))
    P0 <- P0[first, , drop = FALSE]
    P1 <- P1[first, , drop = FALSE]
  }
  if (!is.null(weights) && any(weights == 0)) {
    keep <- weights > 0
    P0 <- P0[keep, , drop = FALSE]; P1 <- P1[keep, , drop = FALSE]
    weights <- weights[keep]
  }
  if (!is.null(weights) && all(weights == weights[1L])) weights <- NULL
  colnames(P0) <- colnames(P1) <- names0
  alias <- if (!is.null(weights)) .aliasTable(weights)
  w <- if (is.null(weights)) NULL else weights / sum(weights)
  # Whether the weights are the user's (else only the counts of merged rows).
  given <- !is.null(weights0)
  list(p0 = structure(list(profiles = P0, weights = w, alias = alias, cases = M,
                           weightsGiven = given), class = "dorvikMix"),
       p1 = structure(list(profiles = P1, weights = w, alias = alias, cases = M,
                           weightsGiven = given), class = "dorvikMix"))
}

# Walker's alias table of weights w (Vose's construction): a profile j drawn
# uniformly is kept when a second uniform is below prob[j], else replaced by
# alias[j] (0-based, as the engine reads it).
.aliasTable <- function(w) {
  M <- length(w)
  q <- w * (M / sum(w))
  prob <- rep(1, M)
  alias <- seq_len(M) - 1L
  small <- which(q < 1); large <- which(q >= 1)
  ns <- length(small); nl <- length(large)
  small <- c(small, integer(M)); large <- c(large, integer(M))
  while (ns > 0L && nl > 0L) {
    s <- small[ns]; ns <- ns - 1L
    l <- large[nl]; nl <- nl - 1L
    prob[s] <- q[s]; alias[s] <- l - 1L
    q[l] <- (q[l] + q[s]) - 1
    if (q[l] < 1) { ns <- ns + 1L; small[ns] <- l } else { nl <- nl + 1L; large[nl] <- l }
  }
  list(prob = prob, alias = as.integer(alias))
}

# The mix as the engine takes it (see dorvik_runs_new).
.engineMix <- function(p0, p1) {
  list(as.double(t(p0$profiles)), as.double(t(p1$profiles)),
       if (!is.null(p0$alias)) as.double(p0$alias$prob),
       if (!is.null(p0$alias)) as.integer(p0$alias$alias))
}

# How a mix draws its profiles: equally, by the weights given, or by the
# number of cases each distinct profile stands for (equal rows merged, no
# weights given).
.mixWeightWords <- function(p0) {
  if (is.null(p0$weights)) return("equally weighted")
  if (isFALSE(p0$weightsGiven)) return("weighted by their repeats")
  "weighted"
}

print.dorvikMix <- function(x, ...) {
  cat(sprintf("Case mix: %d profiles of %d categories%s\n", nrow(x$profiles),
              ncol(x$profiles),
              if (x$cases != nrow(x$profiles)) sprintf(" (from %d cases)", x$cases) else ""))
  cat(.mixWeightWords(x), "; mean probabilities:\n", sep = "")
  w <- if (is.null(x$weights)) rep(1 / nrow(x$profiles), nrow(x$profiles)) else x$weights
  print(colSums(w * x$profiles), digits = 4)
  invisible(x)
}

# The case mix of a design function's arguments: list(p0, p1, n). Every
# time point is one case with its profile; with n > 1 a sample of n from it
# (grouped data, as catCusum() reads a count matrix with a row of p0 per
# time point).
.mixDesign <- function(p0, p1, weights, n) {
  n <- .checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
  c(.caseMix(p0, p1, weights), list(n = n))
}

# The probabilities whose least entry bounds the allowance (.checkAllowance).
.allowanceP <- function(p0) if (.isMix(p0)) p0$profiles else p0

.noWeights <- function(weights) {
  if (!is.null(weights)) {
    stop("'weights' apply only to a matrix 'p0' of risk profiles", call. = FALSE)
  }
}

# P: a numeric matrix or data frame, a row of probabilities per time point,
# at least two columns, every entry finite and > 0 (>= 0 with allowZero),
# every row summing to 1 within 1e-7. Returned as a double matrix without
# dimnames. what: how the refusal of a row sum names the rows.
.checkP0Rows <- function(P, name, allowZero = FALSE, what = NULL) {
  P <- .numericMatrix(P, name, "probabilities")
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
