# The risk-adjusted step of the chart (in-control probabilities per time
# point), through the test-only probe build of its source.

test_that("with every time point's probabilities equal to p0 the risk-adjusted step is today's, bit for bit", {
  set.seed(18)
  p0 <- c(.1, .2, .3, .4)
  P <- matrix(p0, 4, 400)
  labels <- sample(4, 400, replace = TRUE)
  obs <- lapply(labels, function(j) replace(integer(4), j, 1L))
  single <- chartSteps(p0, k = .6, obs)
  varying <- chartVaryingSteps(P, k = .6, obs)
  expect_true(any(single$y == 0) && any(single$y > 2))
  expect_identical(varying$y, single$y)
  expect_identical(varying$E, single$E)
  expect_identical(varying$O, single$O)
  # samples of 1 to 9 against the grouped step
  samples <- lapply(sample(9, 200, replace = TRUE),
                    function(n) as.vector(rmultinom(1, n, c(.3, .2, .2, .3))))
  grouped <- chartGroupSteps(p0, k = 2, samples)
  varying <- chartVaryingSteps(P[, 1:200], k = 2, samples)
  expect_true(any(grouped$y == 0) && any(grouped$y > 2))
  expect_identical(varying[c("y", "Q", "terms", "E", "O")],
                   grouped[c("y", "Q", "terms", "E", "O")])
})

test_that("with varying probabilities the step follows a plain-R reading (labels and samples)", {
  # Rows that differ at every step; the chart's own p0 is NaN, so a step
  # reading it instead would give NaN.
  set.seed(181)
  m <- 60
  raw <- matrix(runif(3 * m, .2, 1), 3)
  P <- sweep(raw, 2, colSums(raw), "/")
  labels <- sample(3, m, replace = TRUE, prob = c(.6, .2, .2))
  obs <- lapply(labels, function(j) replace(integer(3), j, 1L))
  got <- chartVaryingSteps(P, k = .5, obs)
  want <- readRiskChart(P, .5, obs)
  expect_true(any(want$y == 0) && any(want$y > 1))
  expect_identical(got, want[names(got)])
  samples <- lapply(sample(0:7, m, replace = TRUE) + 1L,
                    function(n) as.vector(rmultinom(1, n, c(.5, .3, .2))))
  got <- chartVaryingSteps(P, k = 1.5, samples)
  want <- readRiskChart(P, 1.5, samples)
  expect_true(any(want$y == 0) && any(want$y > 1))
  expect_identical(got, want[names(got)])
})
