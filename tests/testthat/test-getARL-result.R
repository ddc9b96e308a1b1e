# getARL() returns exactly what the entry point computes, as a classed list.

test_that("getARL() is bit-identical to the entry point under the same seed", {
  cases <- list(
    list(h = 6, k = 1, p0 = p0Equal(5), p1 = p0Equal(5), nRep = 300, tau = 0),
    list(h = 4.5, k = 0.5, p0 = c(0.1, 0.2, 0.3, 0.4),
         p1 = c(0.4, 0.3, 0.2, 0.1), nRep = 200, tau = 25),
    list(h = 3, k = 0, p0 = c(0.7, 0.3), p1 = c(1, 0), nRep = 150, tau = 5)
  )
  for (a in cases) {
    set.seed(20261222)
    viaR <- quietNearLimit(do.call(getARL, a))
    seedR <- rngState()
    set.seed(20261222)
    direct <- do.call(callGetARL, a)
    expect_identical(viaR$ARL, direct$ARL)
    expect_identical(viaR$SE, direct$SE)
    expect_identical(viaR$runLengths, direct$runLengths)
    expect_identical(seedR, rngState())
  }
})

test_that("the result carries the estimate, the run lengths and the inputs", {
  p1 <- c(0.4, 0.3, 0.2, 0.1)
  set.seed(3)
  res <- getARL(4, 0.5, p0Equal(4), p1, nRep = 50, tau = 10)
  expect_s3_class(res, "dorvikARL")
  expect_true(all(c("ARL", "SE", "runLengths", "h", "k", "p0", "p1", "nRep",
                    "tau", "capped") %in% names(res)))
  expect_identical(res$p1, p1)
  expect_identical(res$capped, 0L)
  expect_length(res$runLengths, 50L)
  expect_equal(res$ARL, mean(res$runLengths))
  n <- length(res$runLengths)
  expect_equal(res$SE, sd(res$runLengths) * sqrt((n - 1) / n) / sqrt(n))
  # p1 defaults to p0.
  set.seed(4)
  a <- getARL(4, 0.5, p0Equal(4), nRep = 20)
  set.seed(4)
  b <- getARL(4, 0.5, p0Equal(4), p0Equal(4), nRep = 20)
  expect_identical(a, b)
})

test_that("a genuine ARL of 0 is a result, not a give-up", {
  # With h = 0 and k = 0 every run signals at its first observation, so with
  # tau = 1 every run length is 0.
  res <- getARL(0, 0, p0Equal(5), nRep = 30, tau = 1)
  expect_identical(res$ARL, 0)
  expect_identical(res$SE, 0)
  expect_identical(res$runLengths, rep(0, 30))
  expect_identical(getARL(0, 0, p0Equal(5), nRep = 30, tau = 0)$runLengths,
                   rep(1, 30))
})
