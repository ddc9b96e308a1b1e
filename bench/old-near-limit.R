# The near-level check of getARL() as it was before its levels were computed
# as arrays: an R loop over the d + d^2 paths of one and two observations
# from rest. Kept for bench/near-limit.R only, which sources it into an
# environment of its own.
.levelsFromRest <- function(p0, k) {
  d <- length(p0)
  step <- function(E, O, j) {
    g <- replace(numeric(d), j, 1)
    t <- (O - E) + g - p0
    Q <- Reduce(`+`, (t * t) / (E + p0), 0)
    if (Q <= k) return(list(y = 0, E = numeric(d), O = numeric(d)))
    y <- Q - k
    r <- y / Q
    list(y = y, E = (E + p0) * r, O = (g + O) * r)
  }
  out <- list()
  for (j in seq_len(d)) {
    first <- step(numeric(d), numeric(d), j)
    out[[length(out) + 1L]] <- list(y = first$y, path = j, p = p0[j])
    if (d * d <= 1e4 && first$y > 0) {
      for (i in seq_len(d)) {
        out[[length(out) + 1L]] <- list(y = step(first$E, first$O, i)$y,
                                        path = c(j, i), p = p0[j] * p0[i])
      }
    }
  }
  out
}

.warnNearAtom <- function(h, k, p0) {
  for (lv in .levelsFromRest(p0, k)) {
    if (length(.nearLimit(lv$y, h))) {
      where <- sprintf("with probability %s (from rest, after %s in %s %s)",
                       format(lv$p, digits = 3),
                       .count(length(lv$path), "observation"),
                       if (length(lv$path) == 1L) "category" else "categories",
                       .andList(lv$path))
      .nearLimitWarning(h, lv$y, where)
      return(invisible(TRUE))
    }
  }
  invisible(FALSE)
}
