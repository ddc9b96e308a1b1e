# A limit within rounding of a level the statistic takes with positive
# probability is warned about; the arithmetic itself is left alone.

test_that("the levels from rest are the chart's own, bit for bit", {
  p0 <- c(.1, .25, .3, .35)
  lv <- dorvik:::.levelsFromRest(p0, k = .4)
  for (l in lv) {
    steps <- chartSteps(p0, k = .4, lapply(l$path, function(j) replace(integer(4), j, 1L)))
    expect_identical(l$y, steps$y[length(l$path)], label = paste(l$path, collapse = ","))
  }
  expect_length(lv, 4L + 4L * 4L)
})

test_that("getARL() and catCusum() warn when h is within rounding of such a level", {
  p0 <- rep(.2, 5)
  # from rest one observation gives 4 - 1 = 3.0000000000000009
  expect_warning(res <- getARL(h = 3, k = 1, p0 = p0, nRep = 50),
                 "'h' = 3 is within rounding of 3.00000000000000[0-9]*, .* with probability 0.2 \\(from rest, after 1 observation in category 1\\)")
  expect_identical(res$ARL, 1)                       # every run signals at once
  expect_warning(getARL(h = 3, k = 1, p0 = p0, nRep = 5), class = "dorvikNearLimit")
  expect_no_warning(res <- getARL(h = 3 + 1e-9, k = 1, p0 = p0, nRep = 50))
  expect_gt(res$ARL, 1)
  # a level two observations from rest
  lv <- dorvik:::.levelsFromRest(c(.3, .3, .4), k = .2)
  pair <- Filter(function(l) length(l$path) == 2L && l$y > 0, lv)[[1L]]
  expect_warning(getARL(h = pair$y * (1 + 4 * .Machine$double.eps), k = .2,
                        p0 = c(.3, .3, .4), nRep = 10),
                 "after 2 observations in categories")
  expect_warning(cc <- catCusum(c(2, 1, 3), p0 = p0, k = 1, h = 3),
                 "on these data \\(at time point 1\\)")
  expect_identical(cc$signals, 1L)
  expect_no_warning(catCusum(c(2, 1, 3), p0 = p0, k = 1, h = 3 + 1e-9))
})
