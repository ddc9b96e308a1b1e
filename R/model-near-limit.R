# A control limit within rounding of a level the chart's statistic takes:
# whether a run at that level signals (statistic > h) is then decided by the
# last bits of floating-point arithmetic, and a change of h by 1e-12 can
# move the ARL by a large factor. The arithmetic stays as it is; the user
# is told.

# Levels within this many units in the last place of h count as "within
# rounding".
.nearUlps <- 64

# The distance from h within which a level counts as within rounding.
.nearGap <- function(h) .nearUlps * .Machine$double.eps * max(1, abs(h))

.nearLimit <- function(levels, h) {
  levels <- levels[is.finite(levels) & levels > 0]
  levels[abs(levels - h) <= .nearUlps * .Machine$double.eps * max(1, abs(h))]
}

# The statistic from rest after one and after two observations (the levels
# every run can take with positive probability), in the chart's own order
# of operations. Pairs only while there are at most 10^4 of them.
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

# A warning of class "dorvikNearLimit", so that it can be told apart.
.nearLimitWarning <- function(h, level, where) {
  msg <- paste0(
    sprintf("'h' = %s is within rounding of %s, a level the chart's statistic takes %s.",
            .numberText(h), .numberText(level), where),
    " Whether a run there signals is decided by the last bits of the",
    " arithmetic, so a tiny change of h can change the ARL a lot.",
    " Choose an h clear of that level.")
  warning(structure(class = c("dorvikNearLimit", "warning", "condition"),
                    list(message = msg, call = NULL)))
}

# getARL(): the levels every run can reach within two observations.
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

# catCusum(): the statistic of the data itself.
.warnNearLimit <- function(statistic, h, first = NULL) {
  near <- if (!is.null(first)) first[first > 0L] else
    which(abs(statistic - h) <= .nearGap(h))
  if (length(near)) {
    .nearLimitWarning(h, statistic[near[1L]],
                      sprintf("on these data (at time point %d)", near[1L]))
  }
  invisible(length(near) > 0L)
}
