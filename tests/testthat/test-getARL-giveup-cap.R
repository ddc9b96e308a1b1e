# The simulation's give-up is an error; runs that reach the cap are warned of.

test_that("the internal call flags a give-up by the untouched SE sentinel", {
  # h < 0: no run takes an observation, so with tau = 1 every run is
  # discarded and the call gives up without a draw.
  seed <- rngState()
  sim <- dorvik:::.arlSerial(-1, 1, p0Equal(4), p0Equal(4), 5L, 1L)
  expect_true(sim$gaveUp)
  expect_identical(sim$ARL, 0)
  expect_identical(sim$SE, NA_real_)
  expect_identical(sim$runLengths, rep(NA_real_, 5))
  expect_identical(rngState(), seed)
})

test_that("zeros and NaNs written by the library are not taken for a give-up", {
  # h < 0 with tau = 0: every run has length 0 and the call ends normally.
  zero <- dorvik:::.arlSerial(-1, 1, p0Equal(4), p0Equal(4), 5L, 0L)
  expect_false(zero$gaveUp)
  expect_identical(c(zero$ARL, zero$SE), c(0, 0))
  # nRep = 0: the library writes NaN into SE, which is not the NA sentinel.
  empty <- dorvik:::.arlSerial(5, 1, p0Equal(4), p0Equal(4), 0L, 0L)
  expect_false(empty$gaveUp)
  expect_true(is.nan(empty$SE))
})

test_that("a give-up of getARL() is an error that says why and what to try", {
  # h = 0, k = 0: every run signals at observation 1, before tau = 2.
  expect_error(getARL(0, 0, p0Equal(5), nRep = 10, tau = 2),
               "gave up.*before the change point tau = 2.*larger 'h'.*smaller 'tau'")
})

test_that("runs that reach the cap are counted and warned of", {
  # h far above any reachable statistic: every run is capped.
  for (tau in c(0, 40)) {
    expect_warning(res <- getARL(1e6, 1, p0Equal(5), nRep = 3, tau = tau),
                   "3 of 3 runs reached the cap of 25001 observations without a signal; the ARL is underestimated",
                   fixed = TRUE)
    expect_identical(res$capped, 3L)
    expect_identical(res$runLengths, rep(25001 - tau, 3))
    expect_identical(res$SE, 0)
  }
})

test_that("the cap count is the number of capped runs when only some are capped", {
  a <- list(h = 15, k = 2, p0 = p0Equal(5), p1 = p0Equal(5), nRep = 20, tau = 50)
  set.seed(1)
  rl <- do.call(callGetARL, a)$runLengths
  n <- sum(rl == 25001 - 50)
  expect_true(n > 0 && n < 20)
  set.seed(1)
  expect_warning(res <- do.call(getARL, a),
                 sprintf("^%d of 20 runs reached the cap", n))
  expect_identical(res$capped, as.integer(n))
})

test_that("no warning when no run reaches the cap", {
  expect_warning(res <- getARL(5, 1, p0Equal(5), nRep = 50), NA)
  expect_identical(res$capped, 0L)
})
