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

test_that("a time series chart continued by update() is one call on all of it, tsp included", {
  breaks <- catBreaks(window(Nile, end = 1897), 3)
  chart <- function(x) catCusum(x, p0 = rep(1 / 3, 3), k = 0.25, h = 6,
                                breaks = breaks, restart = TRUE)
  all <- chart(window(Nile, start = 1898))
  cases <- list(list(first = window(Nile, start = 1898, end = 1930),
                     rest = window(Nile, start = 1931)),
                list(first = window(Nile, start = 1898, end = 1898),
                     rest = window(Nile, start = 1899)))
  for (cs in cases) {
    more <- update(chart(cs$first), cs$rest)
    expect_identical(more$tsp, c(1898, 1970, 1))
    expect_identical(more, all)
  }
  # plain numbers after a time series: its time and tsp go on by its step
  more <- update(chart(window(Nile, start = 1898, end = 1930)),
                 as.vector(window(Nile, start = 1931)))
  expect_identical(more$tsp, c(1898, 1970, 1))
  expect_identical(more$time, all$time)
})

test_that("update() refuses time that does not go on, and factors catCusum() refuses", {
  breaks <- catBreaks(window(Nile, end = 1897), 3)
  fit <- catCusum(window(Nile, start = 1901, end = 1904), p0 = rep(1 / 3, 3),
                  k = 0.25, h = 6, breaks = breaks)
  plain <- catCusum(c(1, 2, 3), p0 = rep(1 / 3, 3), k = 0.2, h = 3)
  cases <- list(
    list(fit, ts(Nile[1:5], start = 1890), "it starts at 1890, but the chart ends at 1904, so the next time point is 1905"),
    list(fit, ts(Nile[1:5], start = 1904), "it starts at 1904"),          # repeats
    list(fit, ts(Nile[1:5], start = 1907), "it starts at 1907"),          # jumps
    list(fit, ts(Nile[1:5], start = 1905, frequency = 4), "frequency 4, but the chart's time series has frequency 1"),
    list(plain, ts(1:2, start = 1), "it starts at 1, but the chart ends at 3"))
  for (cs in cases) {
    expect_error(update(cs[[1]], cs[[2]]), cs[[3]], fixed = TRUE)
  }
  expect_identical(update(plain, ts(1:2, start = 4))$time, as.numeric(1:5))
  # a factor with a level dropped or added, as catCusum() refuses it
  p0 <- c(a = 0.4, b = 0.4, c = 0.2)
  g <- catCusum(factor(c("a", "b", "a"), levels = names(p0)), p0 = p0, k = 0.5, h = 3)
  for (bad in list(factor(c("a", "b")), factor(c("a", "b"), levels = c("a", "b", "c", "d")))) {
    expect_error(catCusum(bad, p0 = p0, k = 0.5, h = 3), "the levels of 'x'")
    expect_error(update(g, bad), "the levels of 'newdata' \\(.*\\) do not match the chart's categories \\(a, b, c\\)")
  }
  # the same levels in another order are the same categories
  expect_identical(update(g, factor(c("c", "b"), levels = c("c", "b", "a"))),
                   catCusum(factor(c("a", "b", "a", "c", "b")), p0 = p0, k = 0.5, h = 3))
})

test_that("update() reads named counts by name, as catCusum() does, and says how to mend them", {
  p <- c(a = 0.4, b = 0.3, c = 0.2, d = 0.1)
  set.seed(1)
  cnt <- t(rmultinom(40, 5, rep(0.25, 4)))
  colnames(cnt) <- names(p)
  whole <- catCusum(cnt, p, k = 2, h = 5, restart = TRUE)
  part <- catCusum(cnt[1:38, ], p, k = 2, h = 5, restart = TRUE)
  unnamed <- unname(cnt[39:40, ])
  cases <- list(
    list(new = cnt[39:40, ], ok = TRUE),
    list(new = unnamed, ok = TRUE),
    list(new = as.data.frame(cnt[39:40, ]), ok = TRUE),
    list(new = cnt[39:40, 4:1], error = paste0(
      "column names of 'newdata' \\(d, c, b, a\\) do not match the chart's categories ",
      "\\(a, b, c, d\\); put its columns in the chart's order: newdata\\[, c\\(\"a\", \"b\", \"c\", \"d\"\\)\\]")),
    list(new = `colnames<-`(cnt[39:40, ], c("a", "b", "c", "x")),
         error = "column names of 'newdata' \\(a, b, c, x\\) do not match the chart's categories \\(a, b, c, d\\)$"))
  for (cs in cases) {
    if (isTRUE(cs$ok)) {
      expect_identical(update(part, cs$new)$statistic, whole$statistic)
    } else {
      expect_error(update(part, cs$new), cs$error)
    }
  }
})

test_that("a chart edited by hand is refused by name where update() and eventsToSignal() read it", {
  p <- c(a = 0.4, b = 0.3, c = 0.2, d = 0.1)
  set.seed(2)
  x <- sample(1:4, 30, TRUE, prob = p)
  ch <- catCusum(x, p, k = 1, h = 5, restart = TRUE)
  grouped <- catCusum(t(rmultinom(10, 5, p)), p, k = 1, h = 5, restart = TRUE)
  edit <- function(obj, f) { f(obj) }
  cases <- list(
    list(ch, function(o) { o$state$y <- NA; o }, "its 'state' must be list\\(E, O, y\\)", state = TRUE),
    list(ch, function(o) { o$state <- list(1); o }, "its 'state' must be", state = TRUE),
    list(ch, function(o) { o$state$E <- -o$state$E - 1; o }, "its 'state' must be", state = TRUE),
    list(ch, function(o) { o$labels <- NULL; o }, "its data must be either 'labels'"),
    list(ch, function(o) { o$labels[3] <- 9L; o }, "its 'labels' must be 30 category labels in 1..4"),
    list(ch, function(o) { o$p0 <- NULL; o }, "its 'p0' must be 4 in-control probabilities"),
    list(ch, function(o) { o$p0 <- c(0.5, 0.5, 0.5, 0.5); o }, "its 'p0' must be"),
    list(ch, function(o) { o$k <- "1"; o }, "its 'k' must be a single finite number"),
    list(ch, function(o) { o$h <- NA; o }, "its 'h' must be"),
    list(ch, function(o) { o$restart <- NA; o }, "its 'restart' must be TRUE or FALSE"),
    list(ch, function(o) { o$categories <- c("a", "b"); o }, "its 'labels' must be 30 category labels in 1..2"),
    list(ch, function(o) { o$signals <- 99L; o }, "its 'signals' must be time points of the chart"),
    list(grouped, function(o) { o$counts[2, 1] <- -1L; o }, "its 'counts' must be a 10 x 4 matrix"),
    list(grouped, function(o) { o$n <- o$n + 1; o }, "its 'n' must be the row sums"))
  for (cs in cases) {
    bad <- cs[[2]](cs[[1]])
    newdata <- if (is.null(cs[[1]]$counts)) 1:3 else t(rmultinom(2, 5, p))
    msg <- paste0("'object' is not a chart as catCusum\\(\\) makes it: ", cs[[3]])
    expect_error(update(bad, newdata), msg, info = cs[[3]])
    if (!isTRUE(cs$state)) {
      expect_error(eventsToSignal(bad), sub("'object'", "'chart'", msg, fixed = TRUE), info = cs[[3]])
    } else {
      # eventsToSignal() reruns the chart from its data: the state is not read.
      expect_identical(eventsToSignal(bad), eventsToSignal(ch))
    }
  }
  # The charts as made pass.
  expect_identical(update(ch, 1:3)$statistic, catCusum(c(x, 1:3), p, k = 1, h = 5, restart = TRUE)$statistic)
})
