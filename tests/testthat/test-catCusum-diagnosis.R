# summary() and plot() of a chart diagnose from the chart's own sums: the
# observed and expected accumulators its distance is made of at a signal.

# The sums replayed in R from the chart's statistic and distance alone: at
# each step both grow by the sample and its expectation, then shrink by
# statistic / distance (to 0 at a reset).
replaySums <- function(res, labels, p0) {
  d <- length(p0)
  O <- E <- numeric(d)
  out <- list()
  for (t in seq_along(labels)) {
    O <- O + replace(numeric(d), labels[t], 1)
    E <- E + p0
    if (t %in% res$signals) out[[length(out) + 1L]] <- list(O = O, E = E)
    r <- if (res$distance[t] > 0) res$statistic[t] / res$distance[t] else 0
    O <- O * r
    E <- E * r
    if (t %in% res$signals) O <- E <- numeric(d)
  }
  out
}

test_that("the driving category points up by the chart's sums after a long stretch without reset", {
  set.seed(11)
  p0 <- c(.05, .15, .3, .35, .15)
  p1 <- c(.1, .25, .3, .25, .1)
  x <- c(sample(5, 60, TRUE, prob = p0), sample(5, 36, TRUE, prob = p1))
  res <- catCusum(x, p0 = p0, k = .3, h = 8)
  expect_identical(res$signals, 82L)
  sm <- summary(res)
  at <- sm$atSignal
  expect_identical(names(at), c("category", "observed", "expected", "contribution", "direction"))
  expect_identical(at$category, as.character(1:5))
  expect_identical(at$contribution, unname(res$contributions[82L, ]))
  # category 2 drove the signal: seen more often than expected by the sums,
  # although its plain share since the last reset (10/82) is below p0
  expect_identical(which.max(at$contribution), 2L)
  expect_identical(at$direction[2L], "+")
  expect_gt(at$observed[2L] - at$expected[2L], 2.5)
  expect_lt(mean(x[1:82] == 2), p0[2L])
  expect_equal(at$contribution, (at$observed - at$expected)^2 / at$expected)
  out <- capture.output(print(sm))
  expect_match(out, "^direction +\\+ +\\+ +\\+ +- +-$", all = FALSE)
  expect_match(paste(out, collapse = " "), "the chart's own sums", fixed = TRUE)
})

test_that("the sums at every signal are the chart's accumulators, with restarts and resets", {
  set.seed(4)
  p0 <- c(.1, .2, .3, .4)
  x <- c(sample(4, 300, TRUE, prob = p0), sample(4, 300, TRUE, prob = rev(p0)))
  res <- catCusum(x, p0 = p0, k = .6, h = 5, restart = TRUE)
  expect_gt(length(res$signals), 3L)
  expect_true(any(res$statistic == 0))
  want <- replaySums(res, x, p0)
  sm <- summary(res)
  expect_length(sm$details, length(res$signals))
  for (j in seq_along(want)) {
    dg <- sm$details[[j]]
    expect_equal(unname(dg$table["observed", ]), want[[j]]$O, tolerance = 1e-12)
    expect_equal(unname(dg$table["expected", ]), want[[j]]$E, tolerance = 1e-12)
    expect_identical(unname(dg$direction),
                     ifelse(want[[j]]$O > want[[j]]$E, "+", "-"))
  }
  expect_identical(sm$atSignal$observed, unname(sm$details[[1L]]$table["observed", ]))
})

test_that("without a signal the diagnosis is at the largest statistic", {
  set.seed(9)
  x <- sample(3, 200, TRUE)
  counts <- t(rmultinom(50, 4, c(.2, .3, .5)))
  for (data in list(x, counts)) {
    res <- catCusum(data, p0 = c(.2, .3, .5), k = .5, h = 1e6)
    expect_identical(res$signals, integer(0))
    sm <- summary(res)
    top <- which.max(res$statistic)
    expect_identical(sm$details[[1L]]$point, top)
    expect_identical(sm$atSignal$contribution, unname(res$contributions[top, ]))
    # a sample of n adds n to both sums, so they hold the same weight
    expect_equal(sum(sm$atSignal$observed), sum(sm$atSignal$expected))
  }
})

test_that("update() keeps the sums of a chart run on all the data at once", {
  set.seed(4)
  p0 <- c(.1, .2, .3, .4)
  x <- c(sample(4, 300, TRUE, prob = p0), sample(4, 300, TRUE, prob = rev(p0)))
  for (restart in c(TRUE, FALSE)) {
    for (h in c(5, 1e6)) {          # with signals, and without any
      whole <- catCusum(x, p0 = p0, k = .6, h = h, restart = restart)
      parts <- update(update(catCusum(x[1:150], p0 = p0, k = .6, h = h, restart = restart),
                             x[151:420]), x[421:600])
      expect_identical(parts$sums, whole$sums, label = sprintf("restart %s, h %g", restart, h))
      expect_identical(summary(parts)$atSignal, summary(whole)$atSignal)
    }
  }
})
