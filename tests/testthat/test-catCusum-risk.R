# catCusum(p0 = P): the risk-adjusted chart, a row of in-control
# probabilities per time point.

riskFixture <- local({
  set.seed(1818)
  nT <- 80
  risk <- runif(nT)                         # a case's risk score
  raw <- cbind(good = 3 - 2 * risk, fair = 1 + 0 * risk, poor = 0.2 + 2 * risk)
  P <- raw / rowSums(raw)
  labels <- vapply(seq_len(nT), function(t) sample(colnames(P), 1, prob = P[t, ]), "")
  n <- sample(1:6, nT, replace = TRUE)
  counts <- t(vapply(seq_len(nT), function(t) rmultinom(1, n[t], P[t, ])[, 1], numeric(3)))
  colnames(counts) <- colnames(P)
  list(P = P, labels = labels, counts = counts)
})

chartParts <- c("statistic", "distance", "contributions", "signals", "state")

test_that("with every row equal to p0 the chart is the fixed-p0 chart, bit for bit", {
  fx <- riskFixture
  p0 <- c(good = 0.5, fair = 0.3, poor = 0.2)
  P <- matrix(p0, nrow(fx$P), 3, byrow = TRUE, dimnames = list(NULL, names(p0)))
  for (restart in c(FALSE, TRUE)) {
    for (x in list(fx$labels, fx$counts)) {
      fixed <- catCusum(x, p0 = p0, k = 0.4, h = 3, restart = restart)
      risk <- catCusum(x, p0 = P, k = 0.4, h = 3, restart = restart)
      expect_true(length(fixed$signals) > 0)
      expect_identical(risk[chartParts], fixed[chartParts])
      expect_identical(risk$p0, P)
    }
  }
})

test_that("with varying rows the chart follows a plain-R reading (labels and counts)", {
  fx <- riskFixture
  oneHot <- lapply(match(fx$labels, colnames(fx$P)),
                   function(j) replace(numeric(3), j, 1))
  cases <- list(labels = list(x = fx$labels, samples = oneHot, k = 0.3, h = 2.5),
                counts = list(x = fx$counts, samples = lapply(seq_len(nrow(fx$counts)),
                                                              function(t) fx$counts[t, ]),
                              k = 1, h = 4))
  for (cs in cases) {
    fit <- catCusum(cs$x, p0 = fx$P, k = cs$k, h = cs$h, restart = TRUE)
    want <- readRiskChart(t(fx$P), cs$k, cs$samples, h = cs$h)
    expect_true(length(want$signals) >= 2 && any(want$y == 0))
    expect_identical(fit$statistic, want$y)
    expect_identical(fit$distance, want$Q)
    expect_identical(unname(fit$contributions), t(want$terms))
    expect_identical(fit$signals, want$signals)
    # the fixed chart at the rows' mean is another chart on the same data
    mean <- catCusum(cs$x, p0 = colMeans(fx$P), k = cs$k, h = cs$h, restart = TRUE)
    expect_false(identical(mean$statistic, fit$statistic))
  }
})

test_that("the diagnostics compare the data with the rows since the last reset", {
  # Hand-checked fixture: three points, samples of 1, 2 and 1, no reset;
  # the statistic is 2/3, 6 and 20/3.
  P <- rbind(c(.6, .4), c(.2, .8), c(.5, .5))
  counts <- rbind(c(1, 0), c(2, 0), c(1, 0))
  fit <- catCusum(counts, p0 = P, k = 0, h = 6.5)
  expect_equal(fit$statistic, c(2 / 3, 6, 20 / 3))
  expect_identical(fit$signals, 3L)
  dg <- summary(fit)$details[[1]]
  expect_equal(dg$from, 1L)
  # with k = 0 nothing is shrunk: the sums are the plain sums of the counts
  # and of n_t times each row, (1 * .6 + 2 * .2 + 1 * .5) = 1.5 for category 1
  expect_equal(unname(dg$table["expected", ]), c(1.5, 2.5))
  expect_equal(unname(dg$table["observed", ]), c(4, 0))
  expect_identical(unname(dg$direction), c("+", "-"))
  out <- capture.output(print(fit))
  expect_match(out[2], "p0 given per time point")
  expect_match(paste(out, collapse = "\n"), "0\\.4333")   # mean of .6, .2, .5
})

test_that("names and column order of P are matched as for a vector p0", {
  fx <- riskFixture
  P <- fx$P
  fit <- catCusum(fx$counts, p0 = P, k = 1, h = 4)
  expect_identical(colnames(fit$contributions), colnames(P))
  # a data frame of the same probabilities, and a matrix without names
  # matched by position, give the same chart
  expect_identical(catCusum(fx$counts, p0 = as.data.frame(P), k = 1, h = 4)$statistic,
                   fit$statistic)
  expect_identical(catCusum(unname(fx$counts), p0 = unname(P), k = 1, h = 4)$statistic,
                   fit$statistic)
  expect_error(catCusum(fx$counts, p0 = P[, 3:1], k = 1, h = 4),
               "names of 'p0' .* do not match")
  # labels are matched by name: P's columns in another order name the
  # categories in that order, the same chart up to the order of the sum
  swapped <- catCusum(fx$labels, p0 = P[, c(2, 1, 3)], k = 0.3, h = 2.5)
  expect_identical(colnames(swapped$contributions), c("fair", "good", "poor"))
  expect_equal(swapped$statistic, catCusum(fx$labels, p0 = P, k = 0.3, h = 2.5)$statistic)
  expect_identical(catCusum(factor(fx$labels, levels = colnames(P)), p0 = P,
                            k = 0.3, h = 2.5)$statistic,
                   catCusum(fx$labels, p0 = P, k = 0.3, h = 2.5)$statistic)
})

test_that("a bad P is refused with its row and column", {
  fx <- riskFixture
  P <- fx$P
  cases <- list(
    list(P[-1, ], "one row per time point of 'x' \\(80\\); it has 79"),
    list(P[, 1:2] / rowSums(P[, 1:2]), "names of 'p0'"),
    list(unname(cbind(P, 0.1) / (1 + 0.1)), "one column per category \\(3"),
    list(replace(P, cbind(5, 2), NA), "must not contain NA; row 5, column 2 \\(fair\\) is NA"),
    list(replace(P, cbind(7, 3), Inf), "finite probabilities only; row 7, column 3"),
    list({Q <- P; Q[9, ] <- c(.5, .5, 0); Q}, "every entry > 0 .*row 9, column 3 \\(poor\\) is 0"),
    list({Q <- P; Q[4, ] <- Q[4, ] * 1.01; Q}, "every row summing to 1 .*row 4 sums to 1.01"),
    list(data.frame(a = letters[1:80], b = 1, c = 1), "numeric columns; column 1 \\(a\\)"),
    list(matrix(1, 80, 1), "at least two columns"))
  for (cs in cases) {
    expect_error(catCusum(fx$counts, p0 = cs[[1]], k = 1, h = 4), cs[[2]])
  }
  # the labels' categories come from P's names
  expect_error(catCusum(fx$labels[-1], p0 = P, k = 1, h = 4), "\\(79\\); it has 80")
})

test_that("update() continues a risk-adjusted chart with the new points' rows", {
  fx <- riskFixture
  full <- catCusum(fx$counts, p0 = fx$P, k = 1, h = 4, restart = TRUE)
  first <- catCusum(fx$counts[1:30, ], p0 = fx$P[1:30, ], k = 1, h = 4, restart = TRUE)
  expect_identical(update(first, fx$counts[31:80, ], p0 = fx$P[31:80, ]), full)
  expect_error(update(first, fx$counts[31:80, ]), "risk-adjusted: give 'p0'")
  expect_error(update(first, fx$counts[31:80, ], p0 = fx$P[31:79, ]),
               "one row per time point of 'newdata' \\(50\\)")
  expect_error(update(first, fx$counts[31:80, ], p0 = fx$P[31:80, 3:1]),
               "do not match the chart's categories")
  fixed <- catCusum(fx$counts[1:30, ], p0 = colMeans(fx$P), k = 1, h = 4)
  expect_error(update(fixed, fx$counts[31:80, ], p0 = fx$P[31:80, ]),
               "taken only by a risk-adjusted chart")
})

test_that("update() of a risk-adjusted chart takes one time point's row as a vector", {
  fx <- riskFixture
  full <- catCusum(fx$labels, p0 = fx$P, k = 1, h = 4, restart = TRUE)
  step <- catCusum(fx$labels[1:78], p0 = fx$P[1:78, ], k = 1, h = 4, restart = TRUE)
  for (i in 79:80) step <- update(step, fx$labels[i], p0 = fx$P[i, ])   # P[i, ] drops to a vector
  expect_identical(step, full)
  expect_identical(update(catCusum(fx$labels[1:79], p0 = fx$P[1:79, ], k = 1, h = 4,
                                   restart = TRUE), fx$labels[80], p0 = unname(fx$P[80, ])),
                   full)
  first <- catCusum(fx$labels[1:78], p0 = fx$P[1:78, ], k = 1, h = 4, restart = TRUE)
  expect_error(update(first, fx$labels[79:80], p0 = fx$P[79, ]),
               "one row per time point of 'newdata' \\(2\\); it has 1")
  expect_error(update(first, fx$labels[79], p0 = fx$P[79, 3:1]),
               "do not match the chart's categories")
  expect_error(update(first, fx$labels[79], p0 = "a"), "'p0' must be a probability vector or a numeric matrix")
})
