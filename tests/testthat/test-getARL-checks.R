# getARL() refuses every bad argument by name, before any draw.

good <- list(h = 5, k = 1, p0 = p0Equal(4), p1 = c(0.1, 0.2, 0.3, 0.4),
             nRep = 10, tau = 0)

# One row per bad value: the argument, the value, a fragment that says what
# is wrong.
bad <- list(
  list("h", NA, "single finite number >= 0"),
  list("h", NaN, "single finite number >= 0"),
  list("h", Inf, "single finite number >= 0"),
  list("h", -Inf, "single finite number >= 0"),
  list("h", -0.5, "single finite number >= 0"),
  list("h", c(1, 2), "length 2"),
  list("h", numeric(0), "empty"),
  list("h", "5", "character"),
  list("h", TRUE, "logical"),
  list("h", NULL, "NULL"),
  list("h", list(5), "single finite number"),
  list("k", NA_real_, "single finite number >= 0"),
  list("k", NaN, "single finite number >= 0"),
  list("k", Inf, "single finite number >= 0"),
  list("k", -1, "single finite number >= 0"),
  list("k", c(0.5, 1), "length 2"),
  list("k", "1", "character"),
  list("k", NULL, "NULL"),
  # (1 - min p0) / min p0 = 3 for four equal categories: the chart resets
  # at every step there and never signals.
  list("k", 3, "must be below 3"),
  list("k", 100, "resets at every step and never signals; got 100"),
  list("p0", c(0.5, 0.5, 0), "entry 3 is 0"),
  list("p0", c(0.5, 0.6), "sum to 1"),
  list("p0", c(0.2, 0.2), "sum to 1"),
  list("p0", 1, "at least two"),
  list("p0", c(NA, 0.5, 0.5), "finite"),
  list("p0", c(0.5, NaN, 0.5), "finite"),
  list("p0", c(Inf, 0.5), "finite"),
  list("p0", c(-0.1, 0.6, 0.5), "entry 1 is -0.1"),
  list("p0", c("0.5", "0.5"), "numeric"),
  list("p0", NULL, "NULL"),
  list("p0", c(TRUE, FALSE), "numeric"),
  list("p1", c(0.5, 0.5), "same length as 'p0'"),
  list("p1", rep(0.2, 5), "same length as 'p0'"),
  list("p1", c(0.3, 0.3, 0.3, 0.3), "sum to 1"),
  list("p1", c(0.5, 0.6, 0.1, -0.2), ">= 0"),
  list("p1", c(0.5, NA, 0.25, 0.25), "finite"),
  list("p1", c(0.5, 0.5, Inf, 0), "finite"),
  list("p1", c("a", "b", "c", "d"), "numeric"),
  list("p1", NULL, "same length as 'p0'"),
  list("nRep", 0, "whole number from 1"),
  list("nRep", -3, "whole number from 1"),
  list("nRep", 1.5, "whole number"),
  list("nRep", NA, "whole number"),
  list("nRep", NaN, "whole number"),
  list("nRep", Inf, "whole number"),
  list("nRep", 2^31, "whole number"),
  list("nRep", 10 + 1e-14, "got double 10.00000000000001"),
  list("nRep", c(10, 20), "length 2"),
  list("nRep", "10", "character"),
  list("nRep", TRUE, "logical"),
  list("nRep", NULL, "NULL"),
  list("tau", 25001, "whole number from 0 to 25000"),
  list("tau", -1, "whole number from 0 to 25000"),
  list("tau", 0.5, "whole number"),
  list("tau", NA_integer_, "whole number"),
  list("tau", Inf, "whole number"),
  list("tau", c(0, 1), "length 2"),
  list("tau", "0", "character"),
  list("tau", NULL, "NULL")
)

test_that("each bad argument is refused by name, saying what is wrong, with no draw", {
  for (case in bad) {
    args <- good
    args[case[[1]]] <- list(case[[2]])
    label <- sprintf("%s = %s", case[[1]], deparse(case[[2]]))
    seed <- rngState()
    err <- tryCatch(do.call(getARL, args), error = function(e) e)
    expect_s3_class(err, "error")
    expect_match(conditionMessage(err), sprintf("'%s'", case[[1]]), fixed = TRUE,
                 label = label)
    expect_match(conditionMessage(err), case[[3]], fixed = TRUE, label = label)
    expect_null(conditionCall(err), label = label)
    expect_identical(rngState(), seed, label = label)
  }
})

test_that("the good arguments of the table are accepted", {
  expect_s3_class(do.call(getARL, good), "dorvikARL")
  # Just below the bound a step from rest exceeds the allowance, so with
  # h = 0 every run signals at its first observation.
  expect_identical(getARL(0, 3 - 1e-9, p0Equal(4), nRep = 2)$ARL, 1)
})

test_that("the entry point itself still takes an allowance at the bound", {
  # k = 3 resets the chart of four equal categories at every step, so the
  # one run goes to the cap.
  res <- .C("getARL", h = 1, k = 3, p0 = p0Equal(4), p1 = p0Equal(4),
            nRep = 1L, ARL = 0, nCat = 4L, tau = 0L, SE = 0, runLengths = 0,
            PACKAGE = "dorvik")
  expect_identical(res$runLengths, 25001)
})

test_that("a bad argument is refused before the cluster argument is used", {
  seed <- rngState()
  expect_error(getARL(-1, 1, p0Equal(4), nRep = 10, cl = "not a cluster"),
               "'h'", fixed = TRUE)
  expect_identical(rngState(), seed)
})

test_that("accepted inputs reach the entry point in its types", {
  # Integer h and k, double nRep and tau: all converted; named probabilities
  # keep their names in the result (the category names of everything made
  # from p0), as plain doubles otherwise.
  p <- c(a = 0.25, b = 0.25, c = 0.25, d = 0.25)
  res <- getARL(5L, 1L, p, nRep = 7, tau = 3)
  expect_identical(res$h, 5)
  expect_identical(res$k, 1)
  expect_identical(res$p0, p)
  expect_identical(attributes(res$p0), list(names = names(p)))
  expect_identical(res$nRep, 7L)
  expect_identical(res$tau, 3L)
  expect_length(res$runLengths, 7L)
})

test_that("the check helpers return the types the entry points take", {
  expect_identical(dorvik:::.checkWhole(3, "n", 1), 3L)
  expect_identical(dorvik:::.checkNumber(2L, "x"), 2)
  expect_identical(dorvik:::.checkProb(c(x = 0.5, y = 0.5), "p"), c(0.5, 0.5))
  expect_identical(dorvik:::.checkProb(c(0, 1), "p", allowZero = TRUE), c(0, 1))
  expect_error(dorvik:::.checkProb(c(0, 1), "p"), "'p'.*zero")
  expect_identical(dorvik:::.checkNumbers(c(0L, 2L), "kValues", 0), c(0, 2))
  expect_error(dorvik:::.checkNumbers(numeric(0), "kValues", 0), "'kValues'.*empty")
  expect_error(dorvik:::.checkNumbers(c(1, -1), "kValues", 0), "'kValues'.*entry 2")
  expect_error(dorvik:::.checkNumbers(c(1, NA), "kValues", 0), "'kValues'.*finite")
  # The bounds: inclusive by default, exclusive on request.
  expect_identical(dorvik:::.checkNumber(0, "h", lower = 0), 0)
  expect_error(dorvik:::.checkNumber(1, "arl0", 1, 25001, FALSE, FALSE), "'arl0'.*> 1")
  expect_error(dorvik:::.checkNumber(25001, "arl0", 1, 25001, FALSE, FALSE), "'arl0'.*< 25001")
  expect_identical(dorvik:::.checkWhole(25000, "tau", 0, 25000), 25000L)
  expect_identical(dorvik:::.checkFlag(FALSE, "progress"), FALSE)
  expect_error(dorvik:::.checkFlag(NA, "progress"), "'progress'")
  # A tolerance of 1e-7 on the sum of the probabilities.
  expect_silent(dorvik:::.checkProb(c(0.5, 0.5 + 5e-8), "p"))
  expect_error(dorvik:::.checkProb(c(0.5, 0.5 + 2e-7), "p"), "sum to 1")
})
