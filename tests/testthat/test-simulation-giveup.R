# The give-up: more than 500000 discarded runs while fewer than 19 run
# lengths are stored. ARL is then 0, SE and the unused run lengths untouched.

test_that("give-up writes ARL = 0 and leaves SE and unused run lengths alone", {
  set.seed(11)
  before <- .Random.seed
  r <- callGetARL(h = -1, k = 0.5, p0 = c(.5, .5), nRep = 5, tau = 1,
                  SE = 123.5, runLengths = c(-1, -2, -3, -4, -5))
  expect_identical(r$ARL, 0)
  expect_identical(r$SE, 123.5)
  expect_identical(r$runLengths, c(-1, -2, -3, -4, -5))
  expect_identical(.Random.seed, before)          # h < 0: not a single draw
})

test_that("a zero in p0 with tau >= 2 gives up after one draw per run", {
  args <- list(h = 5, k = 0.5, p0 = c(0, .5, .5), nRep = 3, tau = 2,
               SE = -7, runLengths = c(9, 9, 9))
  lib <- withSeed(5, function() do.call(callGetARL, args))
  expect_identical(lib$value$ARL, 0)
  expect_identical(lib$value$SE, -7)
  expect_identical(lib$value$runLengths, c(9, 9, 9))
  # 500001 runs of one draw each: the state after exactly that many draws
  set.seed(5)
  for (i in seq_len(500001)) rmultinom(1, 1, c(0, .5, .5))
  expect_identical(lib$seed, .Random.seed)
})

test_that("discards after 19 stored run lengths never end the call early", {
  # p0 = (3/4, 1/4), k = 1, h = 0.5: a run signals at its first observation of
  # category 2, so m is geometric and a run reaches tau = 33 with probability
  # 0.75^32 (about 1e-4). 100 accepted runs need about a million runs, far
  # more than 500000 discards, most of them after 19 lengths are stored.
  set.seed(21)
  r <- callGetARL(h = 0.5, k = 1, p0 = c(.75, .25), nRep = 100, tau = 33)
  expect_false(anyNA(r$runLengths))
  expect_false(identical(r$SE, NA_real_))
  expect_true(all(r$runLengths >= 0))
  expect_identical(r$ARL, sum(r$runLengths) / 100)
})
