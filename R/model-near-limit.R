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
# of operations: a list of y, path and p, one observation in category j
# followed by its pairs (j, 1), ..., (j, d) where the first one leaves the
# chart off rest. Pairs only while there are at most 10^4 of them.
.levelsFromRest <- function(p0, k) {
  lv <- .levelTable(p0, k)
  d <- length(p0)
  out <- list()
  for (j in seq_len(d)) {
    out[[length(out) + 1L]] <- list(y = lv$y1[j], path = j, p = p0[j])
    row <- match(j, lv$rows)
    if (!is.na(row)) {
      for (i in seq_len(d)) {
        out[[length(out) + 1L]] <- list(y = lv$y2[row, i], path = c(j, i),
                                        p = p0[j] * p0[i])
      }
    }
  }
  out
}

# The same levels as arrays: y1[j] after one observation in category j, and
# y2[r, i] after category rows[r] then i, for the rows whose first level is
# above 0 (none beyond 10^4 pairs). Every (j, i) at once, one category of
# the sums at a time, so that each sum runs left to right in double as the
# chart's does.
.levelTable <- function(p0, k) {
  d <- length(p0)
  # From rest (E = O = 0): t = ((0 - 0) + g) - p0, terms t^2 / (0 + p0);
  # row j of the matrices is the observation in category j.
  Q1 <- numeric(d)
  for (c in seq_len(d)) {
    t <- ((0 - 0) + (seq_len(d) == c)) - p0[c]
    Q1 <- Q1 + (t * t) / (0 + p0[c])
  }
  off <- !(Q1 <= k)
  y1 <- ifelse(off, Q1 - k, 0)
  rows <- if (d * d <= 1e4) which(off & y1 > 0) else integer()
  y2 <- matrix(0, length(rows), d)
  if (length(rows)) {
    # After the first step: E = (0 + p0) r, O = (g + 0) r, r = y / Q. At
    # category c of the sums, every second observation i but c adds the
    # same term, t = ((O - E) + 0) - p0 = (O - E) - p0 (adding 0 changes at
    # most the sign of a zero, which subtracting p0 drops), and i = c adds
    # its own, with t = ((O - E) + 1) - p0.
    r <- y1[rows] / Q1[rows]
    Q2 <- matrix(0, length(rows), d)
    for (c in seq_len(d)) {
      E <- (0 + p0[c]) * r
      O <- ((rows == c) + 0) * r
      base <- (O - E) - p0[c]
      own <- ((O - E) + 1) - p0[c]
      before <- Q2[, c]
      Q2 <- Q2 + (base * base) / (E + p0[c])
      Q2[, c] <- before + (own * own) / (E + p0[c])
    }
    y2 <- ifelse(!(Q2 <= k), Q2 - k, 0)
    dim(y2) <- dim(Q2)
  }
  list(y1 = y1, rows = rows, y2 = y2)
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

# getARL(): the levels every run can reach within two observations; the
# first near h in the order of .levelsFromRest() is the one told.
.warnNearAtom <- function(h, k, p0) {
  lv <- .levelTable(p0, k)
  near <- function(y) {
    is.finite(y) & y > 0 &
      abs(y - h) <= .nearUlps * .Machine$double.eps * max(1, abs(h))
  }
  one <- which(near(lv$y1))
  two <- which(near(lv$y2), arr.ind = TRUE)
  if (!length(one) && !nrow(two)) return(invisible(FALSE))
  # Category j's own level comes before its pairs, the pairs in order of i.
  j <- c(one, lv$rows[two[, 1L]])
  i <- c(rep(0L, length(one)), two[, 2L])
  first <- order(j, i)[1L]
  path <- if (i[first] == 0L) j[first] else c(j[first], i[first])
  y <- if (i[first] == 0L) lv$y1[j[first]] else lv$y2[two[first - length(one), 1L], i[first]]
  where <- sprintf("with probability %s (from rest, after %s in %s %s)",
                   format(if (length(path) == 1L) p0[path] else p0[path[1L]] * p0[path[2L]],
                          digits = 3),
                   .count(length(path), "observation"),
                   if (length(path) == 1L) "category" else "categories",
                   .andList(path))
  .nearLimitWarning(h, y, where)
  invisible(TRUE)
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

# The level of each category's single observation from rest for the chart
# p0 with allowance k (n observations per time point: NA, the level then
# depends on how the n fall).
.stepLevels <- function(p0, k, n = 1L) {
  if (n != 1L) return(stats::setNames(rep(NA_real_, length(p0)), names(p0)))
  (1 - p0) / p0 - k
}
