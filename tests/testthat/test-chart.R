# The chart on its own, through the test-only probe build of its source.

test_that("the worked example is reproduced exactly, reset included", {
  s <- chartSteps(c(.5, .5), k = .5,
                  list(c(1, 0), c(1, 0), c(0, 1), c(0, 1)))
  expect_identical(s$y, c(.5, 1, 0, .5))
  expect_identical(s$E, cbind(c(.25, .25), c(.5, .5), c(0, 0), c(.25, .25)))
  expect_identical(s$O, cbind(c(.5, 0), c(1, 0), c(0, 0), c(0, .5)))
  # with h = 0.9 the run would signal at the second observation
  expect_identical(which(s$y > .9)[1], 2L)
})

test_that("the statistic follows the fixed order of the arithmetic", {
  # An independent step in R, with the distance summed left to right.
  p0 <- c(.1, .2, .3, .4); k <- .3
  obs <- list(c(0, 0, 0, 1), c(1, 0, 0, 0), c(1, 0, 0, 0), c(0, 0, 1, 0))
  E <- O <- numeric(4); y <- numeric(0)
  for (g in obs) {
    t <- ((O - E) + g) - p0
    Q <- Reduce(`+`, (t * t) / (E + p0), accumulate = FALSE, 0)
    if (Q <= k) { E <- O <- numeric(4); y <- c(y, 0) } else {
      r <- (Q - k) / Q; E <- (E + p0) * r; O <- (g + O) * r; y <- c(y, Q - k)
    }
  }
  s <- chartSteps(p0, k, obs)
  expect_identical(s$y, y)
  expect_identical(s$E[, 4], E)
  expect_identical(s$O[, 4], O)
})

test_that("a category with p0 = 0 makes the first statistic NaN or infinite", {
  unobserved <- chartSteps(c(0, .5, .5), k = .5, list(c(0, 1, 0)))
  expect_true(is.nan(unobserved$y))            # 0/0 term
  observed <- chartSteps(c(0, .5, .5), k = .5, list(c(1, 0, 0)))
  expect_identical(observed$y, Inf)            # 1/0 term
})

test_that("with no category every step resets", {
  s <- chartSteps(numeric(0), k = 0, rep(list(integer(0)), 3))
  expect_identical(s$y, c(0, 0, 0))
})

test_that("h = 0: the first step whose distance exceeds k gives y > 0", {
  s <- chartSteps(c(.75, .25), k = 1, list(c(1, 0), c(0, 1)))
  expect_identical(s$y[1], 0)                  # 1/3 <= k: reset
  expect_gt(s$y[2], 0)                         # distance 3 > k
})

test_that("the grouped step with n = 1 is the single-observation step, bit for bit", {
  set.seed(91)
  p0 <- c(.1, .2, .3, .4)
  labels <- sample(4, 400, replace = TRUE, prob = c(.25, .25, .25, .25))
  obs <- lapply(labels, function(j) replace(integer(4), j, 1L))
  single <- chartSteps(p0, k = .6, obs)
  grouped <- chartGroupSteps(p0, k = .6, obs, n = rep(1, 400))
  expect_true(any(single$y == 0) && any(single$y > 2))   # resets and long climbs
  expect_identical(grouped$y, single$y)
  expect_identical(grouped$E, single$E)
  expect_identical(grouped$O, single$O)
})

test_that("the grouped step grows the expected accumulator by n * p0", {
  # An independent reading of the grouped step in R on samples of 1 to 6.
  p0 <- c(.5, .3, .2); k <- 1
  samples <- list(c(2, 1, 0), c(0, 0, 1), c(3, 2, 1), c(1, 0, 0), c(0, 4, 1))
  E <- O <- numeric(3); y <- Q <- numeric(0); terms <- NULL
  for (g in samples) {
    n <- sum(g)
    t <- ((O - E) + g) - n * p0
    tm <- (t * t) / (E + n * p0)
    q <- Reduce(`+`, tm, accumulate = FALSE, 0)
    terms <- cbind(terms, tm); Q <- c(Q, q)
    if (q <= k) { E <- O <- numeric(3); y <- c(y, 0) } else {
      r <- (q - k) / q; E <- (E + n * p0) * r; O <- (g + O) * r; y <- c(y, q - k)
    }
  }
  s <- chartGroupSteps(p0, k, samples)
  expect_true(any(y == 0) && any(y > 0))
  expect_identical(s$y, y)
  expect_identical(s$Q, Q)
  expect_identical(s$terms, unname(terms))
  expect_identical(s$E[, 5], E)
  expect_identical(s$O[, 5], O)
})
