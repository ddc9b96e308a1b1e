# update() of a chart with new data: one call on the concatenation, bit for
# bit, however the data are cut.

test_that("update() in pieces is one call on all the data, across signals", {
  set.seed(41)
  p0 <- c(a = 0.5, b = 0.3, c = 0.2)
  x <- sample(names(p0), 400, TRUE, prob = p0)
  x[200:260] <- "c"
  counts <- t(rmultinom(120, 8, p0))
  counts[60:75, ] <- t(rmultinom(16, 8, c(0.2, 0.3, 0.5)))
  colnames(counts) <- names(p0)
  cases <- list(
    list(data = x, take = function(v, i) v[i], k = 0.5, h = 4, n = 400L),
    list(data = counts, take = function(v, i) v[i, , drop = FALSE], k = 1,
         h = 6, n = 120L))
  for (cs in cases) {
    for (restart in c(FALSE, TRUE)) {
      full <- catCusum(cs$data, p0 = p0, k = cs$k, h = cs$h, restart = restart)
      s <- full$signals
      expect_gt(length(s), if (restart) 2L else 0L)
      # Cuts just before, at and after a signal, and a piece of one point.
      cuts <- sort(unique(c(0L, s[1] - 1L, s[1], s[1] + 1L, cs$n %/% 3, cs$n)))
      fit <- NULL
      for (j in seq_len(length(cuts) - 1L)) {
        piece <- cs$take(cs$data, (cuts[j] + 1L):cuts[j + 1L])
        fit <- if (is.null(fit)) {
          catCusum(piece, p0 = p0, k = cs$k, h = cs$h, restart = restart)
        } else {
          update(fit, piece)
        }
        if (j == 2L) fit <- unserialize(serialize(fit, NULL))   # as saveRDS() keeps it
      }
      expect_identical(fit, full, label = sprintf("%s, restart = %s",
                                                   if (is.matrix(cs$data)) "counts" else "labels",
                                                   restart))
    }
  }
})

test_that("a chart on measurements continues with its boundaries and its reference", {
  set.seed(42)
  reference <- rnorm(200)
  y <- c(rnorm(100), rnorm(100, 1))
  breaks <- catBreaks(reference, d = 4)
  full <- catCusum(y, k = 0.3, h = 5, reference = reference, breaks = breaks,
                   restart = TRUE)
  fit <- catCusum(y[1:70], k = 0.3, h = 5, reference = reference,
                  breaks = breaks, restart = TRUE)
  expect_identical(update(update(fit, y[71:150]), y[151:200]), full)
  # A time series continues with its own time.
  yt <- ts(y, start = 1900)
  fit <- catCusum(window(yt, end = 1969), k = 0.3, h = 5, reference = reference,
                  breaks = breaks)
  more <- update(fit, window(yt, start = 1970))
  expect_identical(more$time, as.numeric(time(yt)))
})

test_that("update() refuses data of another form or outside the categories", {
  fit <- catCusum(c(1, 2, 3), p0 = rep(1 / 3, 3), k = 0.2, h = 3)
  expect_error(update(fit, matrix(1, 2, 3)), "'newdata' must be category labels")
  expect_error(update(fit, c(1, 4)), "'newdata' has a label outside the categories 1..3 at position 2")
  expect_error(update(fit), "'newdata' must be given")
  expect_error(update(fit, 1, h = 4), "takes only 'newdata'")
  grouped <- catCusum(matrix(1, 2, 3), p0 = rep(1 / 3, 3), k = 0.2, h = 3)
  expect_error(update(grouped, 1:3), "'newdata' must be a matrix or data frame of counts")
})
