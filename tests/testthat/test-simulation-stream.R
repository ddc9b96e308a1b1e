# The entry point against the plain-R reading of the algorithm: every output
# and the final generator state must be identical, bit for bit.

streamCases <- list(
  "in control, d = 4"       = list(h = 3,   k = 0.5, p0 = c(.25, .25, .25, .25), nRep = 40),
  "shift, tau = 0"          = list(h = 2.5, k = 0.5, p0 = c(.5, .25, .25), p1 = c(.25, .25, .5), nRep = 30),
  "tau > 0 with discards"   = list(h = 1.2, k = 0.2, p0 = c(.5, .5), p1 = c(.25, .75), nRep = 30, tau = 6),
  "negative tau"            = list(h = 2,   k = 0.5, p0 = c(.5, .5), nRep = 20, tau = -3),
  "h < 0, tau = 0"          = list(h = -1,  k = 0.5, p0 = c(.5, .5), nRep = 7),
  "h = 0 signals at once"   = list(h = 0,   k = 0,   p0 = c(.5, .25, .25), nRep = 25),
  "zero in p0, tau = 0"     = list(h = 5,   k = 0.5, p0 = c(0, .5, .5), nRep = 10),
  "zero in p0, tau = 1"     = list(h = 5,   k = 0.5, p0 = c(0, .5, .5), nRep = 10, tau = 1),
  "capped runs"             = list(h = 1e9, k = 0.5, p0 = c(.5, .5), nRep = 2, tau = 3),
  "h NaN takes no draw"     = list(h = NaN, k = 0.5, p0 = c(.5, .5), nRep = 3),
  "N = 0"                   = list(h = 3,   k = 0.5, p0 = c(.5, .5), nRep = 0)
)

test_that("getARL reproduces the plain-R algorithm draw for draw", {
  for (name in names(streamCases)) {
    args <- streamCases[[name]]
    seed <- 1000 + match(name, names(streamCases))
    lib <- withSeed(seed, function() do.call(callGetARL, args))
    ref <- withSeed(seed, function() do.call(referenceGetARL, args))
    expect_identical(lib$value$ARL, ref$value$ARL, label = name)
    expect_identical(lib$value$SE, ref$value$SE, label = name)
    expect_identical(lib$value$runLengths, ref$value$runLengths, label = name)
    expect_identical(lib$seed, ref$seed, label = name)
  }
})

test_that("the edge cases give the documented run lengths", {
  set.seed(1)
  r <- callGetARL(h = 1e9, k = 0.5, p0 = c(.5, .5), nRep = 2, tau = 3)
  expect_identical(r$runLengths, c(24998, 24998))       # capped: 25001 - tau
  expect_identical(r$SE, 0)                              # identical run lengths
  r <- callGetARL(h = 5, k = 0.5, p0 = c(0, .5, .5), nRep = 5)
  expect_identical(r$runLengths, rep(1, 5))              # a zero in p0 signals at once
  r <- callGetARL(h = 5, k = 0.5, p0 = c(0, .5, .5), nRep = 5, tau = 1)
  expect_identical(r$runLengths, rep(0, 5))              # signal exactly at tau
  r <- callGetARL(h = -1, k = 0.5, p0 = c(.5, .5), nRep = 4, tau = -3)
  expect_identical(r$runLengths, rep(3, 4))              # no draw, m = 0, x = 0 - tau
  r <- callGetARL(h = -1, k = 0.5, p0 = c(.5, .5), nRep = 4)
  expect_identical(c(r$ARL, r$SE), c(0, 0))
  r <- callGetARL(h = 3, k = 0.5, p0 = c(.5, .5), nRep = 0)
  expect_true(is.nan(r$ARL) && is.nan(r$SE))
})

test_that("the tau > 0 case discards early runs and keeps tau-aligned lengths", {
  set.seed(7)
  r <- callGetARL(h = 1.2, k = 0.2, p0 = c(.5, .5), p1 = c(.25, .75),
                  nRep = 200, tau = 6)
  expect_true(all(r$runLengths >= 0))
  expect_true(any(r$runLengths == 0))    # signals exactly at the change point count
  expect_identical(r$ARL, mean(r$runLengths))
})

test_that("a call that takes no draw leaves the generator untouched", {
  set.seed(3)
  before <- .Random.seed
  callGetARL(h = -1, k = 0.5, p0 = c(.5, .5), nRep = 50)
  callGetARL(h = 3, k = 0.5, p0 = c(.5, .5), nRep = 0)
  expect_identical(.Random.seed, before)
})
