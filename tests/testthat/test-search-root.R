# The root finder of the searches, on deterministic functions.

logSearch <- function(g, target, lower, upper, tol = 1e-9, xTol = 1e-9,
                      maxProbes = 60, maxWiden = 10, ...) {
  calls <- numeric(0)
  fun <- function(x) {
    calls <<- c(calls, x)
    list(value = g(x))
  }
  res <- dorvik:::.logTargetSearch(fun, target, lower, upper, tol = tol,
                                   xTol = xTol, maxProbes = maxProbes,
                                   maxWiden = maxWiden, ...)
  res$calls <- calls
  res
}

test_that("an exponential function is solved in a handful of probes", {
  g <- function(x) 3 * exp(1.7 * x)
  res <- logSearch(g, 1000, 0, 20)
  expect_identical(res$status, "converged")
  expect_equal(res$x, log(1000 / 3) / 1.7, tolerance = 1e-9)
  expect_lte(abs(res$value / 1000 - 1), 1e-9)
  # Linear on the log scale: the lower end, one probe up, one interpolation.
  expect_lte(res$nProbes, 4L)
})

test_that("Illinois regula falsi converges fast where plain regula falsi stalls", {
  # log g = 4 log(1 + x) is concave: plain regula falsi keeps the upper end
  # and creeps up from below; bisection needs about 31 probes for this
  # accuracy from a bracket 40 wide.
  g <- function(x) (1 + x)^4
  res <- logSearch(g, 1e4, 0, 40, tol = 1e-10, xTol = 1e-12)
  expect_identical(res$status, "converged")
  expect_equal(res$x, 9, tolerance = 1e-9)
  expect_lte(res$nProbes, 15L)
  # Every probe stays inside the interval.
  expect_true(all(res$calls >= 0 & res$calls <= 40))
})

test_that("the probes are recorded in the order taken, with their values", {
  g <- function(x) exp(x^1.5)
  res <- logSearch(g, 500, 0, 10, tol = 1e-6)
  expect_identical(vapply(res$probes, `[[`, 0, "x"), res$calls)
  expect_identical(vapply(res$probes, `[[`, 0, "value"), g(res$calls))
  expect_identical(res$nProbes, length(res$calls))
  expect_identical(res$calls[1L], 0)
  expect_identical(res$x, res$calls[res$index])
})

test_that("a step function is reported as a step, with the closest probe", {
  g <- function(x) ifelse(x < 3.3, 20, 1000)
  res <- logSearch(g, 100, 0, 10, tol = 0.05, xTol = 1e-3)
  expect_identical(res$status, "step")
  # The bracket closes in on the jump ...
  expect_lt(diff(res$bracket), 1e-3)
  expect_true(res$bracket[1L] < 3.3 && res$bracket[2L] >= 3.3)
  # ... and the probe returned is the closest in relative terms: 20 is 80%
  # off, 1000 is 900% off.
  expect_identical(res$value, 20)
  expect_lt(res$x, 3.3)
  expect_true(any(g(res$calls) == 1000))
  # Bisection safeguard: no more probes than bisection of the widest
  # bracket would need, plus the climb.
  expect_lte(res$nProbes, 20L)
})

test_that("the probe cap is honoured and the closest probe is returned", {
  g <- function(x) (1 + x)^4
  for (cap in c(2L, 3L, 5L)) {
    res <- logSearch(g, 1e4, 0, 40, tol = 1e-14, xTol = 1e-14, maxProbes = cap)
    expect_identical(res$status, "maxProbes")
    expect_identical(res$nProbes, cap)
    expect_length(res$calls, cap)
    rel <- abs(g(res$calls) / 1e4 - 1)
    expect_identical(res$index, which.min(rel))
  }
})

test_that("the interval is widened upwards, and the search gives up when it may not", {
  g <- function(x) exp(x)
  res <- logSearch(g, exp(30), 0, 4, tol = 1e-8)
  expect_identical(res$status, "converged")
  expect_equal(res$x, 30, tolerance = 1e-8)
  expect_gte(res$widenings, 3L)
  expect_identical(res$upper, 4 * 2^res$widenings)
  expect_true(all(res$calls <= res$upper))

  res <- logSearch(g, exp(30), 0, 4, maxWiden = 2)
  expect_identical(res$status, "tooHigh")
  expect_identical(res$widenings, 2L)
  expect_identical(max(res$calls), 16)
})

test_that("the interval is extended downwards, never below the floor", {
  g <- function(x) exp(x)
  res <- logSearch(g, exp(2), 9, 10, tol = 1e-8)
  expect_identical(res$status, "converged")
  expect_equal(res$x, 2, tolerance = 1e-8)
  expect_lte(res$lower, 2)
  expect_gte(res$lower, 0)

  res <- logSearch(function(x) exp(x) + 10, 5, 3, 4)
  expect_identical(res$status, "tooLow")
  expect_identical(res$lower, 0)
  expect_true(all(res$calls >= 0))
})

test_that("first and anchor place the early probes", {
  g <- function(x) ifelse(x < 2, 1, exp(3 * (x - 2)))
  res <- logSearch(g, 1e3, 0, 10, tol = 1e-6, first = 2.5, anchor = c(2, 1))
  expect_identical(res$calls[1:2], c(0, 2.5))
  # The secant through the anchor (2, 1) and (2.5, g(2.5)) would be exact,
  # but a step is at most twice the previous one; the next secant is exact.
  expect_equal(res$calls[3L], 3.5)
  expect_equal(res$calls[4L], 2 + log(1e3) / 3, tolerance = 1e-9)
  expect_identical(res$status, "converged")
})
