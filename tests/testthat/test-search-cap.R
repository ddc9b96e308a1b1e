# Capped runs make the curve's estimates lower bounds. A search refuses only
# where runs are capped below the crossing of the target (it cannot be
# placed then), not where a true step carries the ARL far past the target
# and runs are capped only above it.

test_that("a step into capped runs still gives the conservative limit", {
  # A category of p = 1.5 / 201.5: one observation of it from rest takes
  # the statistic to (1 - p) / p - k = 132.33, where the ARL jumps from
  # about 190 to about 9000, with many runs at the cap of 25001.
  p0 <- c(153.5, 46.5, 1.5) / 201.5
  set.seed(4)
  out <- withWarnings(hSearch(1, p0, arl0 = 200, nRep = 1000, progress = FALSE))
  res <- out$value
  # Two findings, a warning each.
  expect_length(out$warnings, 2L)
  expect_match(out$warnings[1], "true step")
  expect_match(out$warnings[2], "reached the cap of 25001 observations")
  expect_identical(res$status, "step")
  expect_equal(res$stepAt, (1 - p0[3]) / p0[3] - 1, tolerance = 1e-9)
  expect_gt(res$h, res$stepAt)
  expect_lt(res$arlBelow, 200)
  at <- predict(res$curve, res$h)
  expect_gt(at$capped, 0.047 * 1000)   # more than the tolerance at 1000 runs
  # Capped runs below the crossing still stop a search on whole runs with
  # the cap the user set; the cycles reach the target with nothing capped.
  set.seed(53)
  expect_error(hSearch(1, rep(0.2, 5), arl0 = 20000, nRep = 50, maxRL = 25001,
                       progress = FALSE),
               "cannot be reached.*reach the cap of 25001 observations")
  set.seed(53)
  far <- hSearch(1, rep(0.2, 5), arl0 = 20000, nRep = 50, progress = FALSE)
  expect_identical(far$method, "cycles")
  expect_gte(far$arl0, 20000)
  expect_true(all(far$curve$capped == 0L))
  # Its summary says what it simulated: renewal cycles, not runs.
  said <- capture.output(summary(far))
  expect_true(any(grepl("nRep = 50 on renewal cycles", said, fixed = TRUE)))
  expect_false(any(grepl("in-control runs", said, fixed = TRUE)))
})

test_that("a step into capped runs is told as soon as the first runs show it", {
  # Equal p0 of 200 categories, k = 10: every run's first observation takes
  # the statistic to d - 1 - k = 189; above it the ARL is beyond the cap's
  # reach, below it 1. The message comes from the first runs (the pilot),
  # before the others are continued.
  set.seed(9)
  said <- character(0)
  res <- withCallingHandlers(
    suppressWarnings(hSearch(10, rep(1 / 200, 200), arl0 = 200, nRep = 400,
                             maxRL = 3000, progress = FALSE)),
    message = function(m) {
      said <<- c(said, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
  expect_length(said, 1L)
  expect_match(said, "jumps at h = 189, a true step of the chart's statistic, from 1 to beyond")
  expect_match(said, "runs reach the cap of 3000\\): no h gives an ARL near the target arl0 = 200")
  first <- as.integer(sub(".* of the first (\\d+) runs .*", "\\1", said))
  expect_lt(first, 400)
  expect_identical(res$status, "step")
  expect_equal(res$stepAt, 189, tolerance = 1e-9)
  expect_equal(res$arlBelow, 1)
})
