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
  # Capped runs below the crossing still stop the search.
  set.seed(53)
  expect_error(hSearch(1, rep(0.2, 5), arl0 = 20000, nRep = 50, progress = FALSE),
               "cannot be reached.*reach the cap of 25001 observations")
})
