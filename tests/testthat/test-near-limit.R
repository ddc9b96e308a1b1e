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

test_that("the levels are the chart's own for many categories, pairs up to 10^4 of them", {
  set.seed(41)
  p0 <- prop.table(runif(64))                # the chart probe's largest d
  lv <- dorvik:::.levelsFromRest(p0, k = 6)
  expect_length(lv, 64L + 64L * 64L)
  picks <- lv[c(1L, 2L, sample(length(lv), 60L), length(lv))]
  for (l in picks) {
    steps <- chartSteps(p0, k = 6, lapply(l$path, function(j) replace(integer(64), j, 1L)))
    expect_identical(l$y, steps$y[length(l$path)], label = paste(l$path, collapse = ","))
  }
  expect_length(dorvik:::.levelsFromRest(rep(1 / 100, 100), k = 10), 100L + 100L * 100L)
  expect_length(dorvik:::.levelsFromRest(rep(1 / 101, 101), k = 10), 101L)
})

test_that("the level told is the first near h in the order of the levels", {
  # The first entry of .levelsFromRest() within rounding of h, read off the list.
  firstNear <- function(p0, k, h) {
    for (l in dorvik:::.levelsFromRest(p0, k)) {
      if (is.finite(l$y) && l$y > 0 &&
          abs(l$y - h) <= 64 * .Machine$double.eps * max(1, abs(h))) return(l)
    }
    NULL
  }
  pairLevel <- function(p0, k, path) {
    Filter(function(l) identical(l$path, path), dorvik:::.levelsFromRest(p0, k))[[1L]]$y
  }
  p3 <- c(.3, .3, .4)
  cases <- list(
    "five equal singles"      = list(p0 = rep(.2, 5), k = 1, h = 3),
    "pairs in rows 1 and 2"   = list(p0 = p3, k = .2, h = pairLevel(p3, .2, c(2L, 2L))),
    "a pair after a single"   = list(p0 = p3, k = .2, h = pairLevel(p3, .2, c(3L, 1L)) * (1 + 8 * .Machine$double.eps)),
    "d = 100, a late pair"    = list(p0 = prop.table(1:100), k = 5,
                                     h = pairLevel(prop.table(1:100), 5, c(97L, 3L))),
    "nothing near"            = list(p0 = p3, k = .2, h = 1.2345)
  )
  for (name in names(cases)) {
    cs <- cases[[name]]
    want <- firstNear(cs$p0, cs$k, cs$h)
    got <- tryCatch(dorvik:::.warnNearAtom(cs$h, cs$k, cs$p0),
                    dorvikNearLimit = function(w) conditionMessage(w))
    if (is.null(want)) {
      expect_false(got, label = name)
    } else {
      expect_type(got, "character")
      path <- if (length(want$path) == 1L) sprintf("in category %d\\)", want$path)
              else sprintf("in categories %d and %d\\)", want$path[1], want$path[2])
      expect_match(got, path, label = name)
      expect_match(got, sprintf("after %d observation", length(want$path)), label = name)
    }
  }
})
