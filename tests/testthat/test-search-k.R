# kSearch(): the allowance of quickest detection over a grid.

p0 <- rep(0.25, 4)
p1 <- c(0.45, 0.2, 0.2, 0.15)

test_that("the history is sorted by k and the best row has the least arl1", {
  set.seed(101)
  res <- kSearch(p0, p1, arl0 = 60, kValues = c(1.2, 0.3, 0.6), nRep = 300,
                 tau = 10, progress = FALSE)
  expect_s3_class(res, "dorvikKSearch")
  hist <- res$history
  expect_identical(names(hist)[1:4], c("k", "h", "arl0", "arl1"))
  expect_identical(hist$k, c(0.3, 0.6, 1.2))
  best <- which.min(hist$arl1)
  expect_identical(res$k, hist$k[best])
  expect_identical(res$h, hist$h[best])
  expect_identical(res$arl0, hist$arl0[best])
  expect_identical(res$arl1, hist$arl1[best])
  # Each row's h and arl0 are those of its own search, for its own k.
  expect_identical(vapply(res$searches, `[[`, 0, "k"), hist$k)
  expect_identical(vapply(res$searches, `[[`, 0, "h"), hist$h)
  expect_identical(vapply(res$searches, `[[`, 0, "arl0"), hist$arl0)
  expect_true(all(abs(hist$arl0 / 60 - 1) <= res$searches[[1]]$tol))
})

test_that("kSearch() is hSearch() then getARL() under p1, k after k", {
  kValues <- c(0.9, 0.2)
  set.seed(102)
  res <- kSearch(p0, p1, arl0 = 50, kValues = kValues, nRep = 200, tau = 5,
                 progress = FALSE)
  set.seed(102)
  for (i in seq_along(kValues)) {
    k <- sort(kValues)[i]
    hs <- hSearch(k, p0, arl0 = 50, nRep = 200, progress = FALSE)
    a1 <- getARL(hs$h, k, p0, p1, nRep = 200, tau = 5)
    expect_identical(res$searches[[i]]$history, hs$history)
    expect_identical(res$history$h[i], hs$h)
    expect_identical(res$history$arl1[i], a1$ARL)
    expect_identical(res$history$SE1[i], a1$SE)
  }
  expect_equal(res$nObs, sum(vapply(res$searches, `[[`, 0, "nObs")) +
                 sum(res$history$arl1 * 200) + 2 * 5 * 200)
})

test_that("set.seed() before kSearch() fixes its result", {
  set.seed(103)
  a <- kSearch(p0, p1, arl0 = 40, kValues = c(0.3, 1), nRep = 150,
               progress = FALSE)
  set.seed(103)
  b <- kSearch(p0, p1, arl0 = 40, kValues = c(0.3, 1), nRep = 150,
               progress = FALSE)
  expect_identical(a, b)
})

test_that("arguments in ... reach every hSearch()", {
  set.seed(104)
  res <- kSearch(p0, p1, arl0 = 40, kValues = c(0.3, 1), nRep = 150,
                 tol = 0.3, maxProbes = 7, Uh = 20, progress = FALSE)
  for (s in res$searches) {
    expect_identical(s$tol, 0.3)
    expect_identical(s$maxProbes, 7L)
    expect_identical(s$Uh, 20)
  }
})

test_that("the default grid lies below d - 1, the statistic of one step from rest", {
  grid <- eval(formals(kSearch)$kValues, list(p0 = rep(0.1, 10)))
  expect_true(all(grid > 0 & grid < 9))
  expect_identical(grid, sort(grid))
})

test_that("inexact searches are reported once, errors name their k", {
  # d = 3, k = 1.5: the in-control ARL jumps across 370 (see the hSearch
  # tests); k = 0.2 is smooth.
  set.seed(105)
  expect_warning(
    res <- kSearch(rep(1 / 3, 3), c(0.5, 0.25, 0.25), arl0 = 370,
                   kValues = c(0.2, 1.5), nRep = 300, progress = FALSE),
    "for k = 1.5 the in-control ARL could not be brought within")
  expect_identical(res$history$exact, c(TRUE, FALSE))
  expect_error(kSearch(p0, p1, arl0 = 100, kValues = c(0.3, 1), nRep = 50,
                       Uh = 2, maxWiden = 0, progress = FALSE),
               "^for k = 0.3: the target arl0 = 100 cannot be reached")
})

test_that("one progress bar for the grid, none from the inner searches", {
  set.seed(106)
  out <- capture.output(a <- kSearch(p0, p1, arl0 = 30, kValues = c(0.3, 0.6, 1),
                                     nRep = 100, progress = TRUE))
  expect_identical(sum(lengths(regmatches(out, gregexpr("100%", out, fixed = TRUE)))), 1L)
  set.seed(106)
  out <- capture.output(b <- kSearch(p0, p1, arl0 = 30, kValues = c(0.3, 0.6, 1),
                                     nRep = 100, progress = FALSE))
  expect_identical(out, character(0))
  expect_identical(a, b)
})
