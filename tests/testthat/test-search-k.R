# kSearch(): the allowance of quickest detection over a grid, on common
# random numbers.

p0 <- rep(0.25, 4)
p1 <- c(0.45, 0.2, 0.2, 0.15)

test_that("each allowance is hSearch() then out-of-control runs, from one state", {
  kValues <- c(0.9, 0.2)
  set.seed(102)
  res <- suppressWarnings(kSearch(p0, p1, arl0 = 50, kValues = kValues,
                                  nRep = 200, tau = 5, progress = FALSE))
  expect_identical(res$history$k, c(0.2, 0.9))
  for (i in 1:2) {
    k <- res$history$k[i]
    # Every allowance starts from the generator state at entry.
    set.seed(102)
    hs <- quietH(k, p0, arl0 = 50, nRep = 200)
    expect_identical(res$searches[[i]]$history, hs$history)
    expect_identical(res$history$h[i], hs$h)
    # arl1: 200 runs under p1 from tau = 5 on, continued to that h.
    rs <- engineRuns(k, p0, p1, tau = 5L, nRep = 200L, levels = hs$h)
    ref <- curveAt(ns$.runsRecords(rs), hs$h, tau = 5)
    expect_identical(c(res$history$arl1[i], res$history$SE1[i]),
                     unname(ref[c("ARL", "SE")]))
  }
  # The choice: the least arl1 of the grid.
  best <- which.min(res$history$arl1)
  expect_identical(res$k, res$history$k[best])
  # The pick's h, arl0 and arl1 come from fresh runs on two L'Ecuyer-CMRG
  # streams made from the generator after the grid (runif(6)), and the
  # generator is left after those six uniforms.
  fresh <- ns$.chunkSeeds(2L)
  after <- .Random.seed
  assign(".Random.seed", fresh[[1]], envir = globalenv())
  hs <- quietH(res$k, p0, arl0 = 50, nRep = 200)
  assign(".Random.seed", fresh[[2]], envir = globalenv())
  rs <- engineRuns(res$k, p0, p1, tau = 5L, nRep = 200L, levels = hs$h)
  ref <- curveAt(ns$.runsRecords(rs), hs$h, tau = 5)
  assign(".Random.seed", after, envir = globalenv())
  expect_true(res$fresh)
  expect_identical(res$search$history, hs$history)
  expect_identical(c(res$h, res$arl0, res$SE0), c(hs$h, hs$arl0, hs$SE))
  expect_identical(c(res$arl1, res$SE1), unname(ref[c("ARL", "SE")]))
  set.seed(102)
  suppressWarnings(kSearch(p0, p1, arl0 = 50, kValues = kValues, nRep = 200,
                           tau = 5, progress = FALSE))
  expect_identical(.Random.seed, after)
})

test_that("the pick's values come from runs that took no part in the choice", {
  # The structure, not luck: the fresh search of the pick shares no record
  # with the grid's search for that allowance, and its h is the one reported
  # while the history keeps the grid's.
  set.seed(108)
  res <- suppressWarnings(kSearch(p0, p1, arl0 = 60, kValues = c(0.3, 0.6, 1),
                                  nRep = 300, progress = FALSE))
  i <- match(res$k, res$history$k)
  grid <- res$searches[[i]]
  expect_false(isTRUE(all.equal(res$search$curve$h, grid$curve$h)))
  expect_identical(res$h, res$search$h)
  expect_identical(res$history$h[i], grid$h)
  expect_false(identical(res$h, grid$h))
  # Its observations are counted too (and the out-of-control runs beyond).
  expect_gt(res$nObs, sum(vapply(res$searches, `[[`, 0, "nObs")) +
              res$search$nObs)
})

test_that("the allowances are compared at the same in-control ARL", {
  # A shift in two categories: the old searches named a loose chart best.
  set.seed(1)
  res <- suppressWarnings(kSearch(c(0.9, 0.1), c(0.8, 0.2), nRep = 1000,
                                  progress = FALSE))
  ok <- res$history$reached
  expect_true(all(res$history$arl0[ok] >= 370))
  expect_gte(res$arl0, 370)
})

test_that("an allowance that cannot reach the target is flagged, never chosen", {
  # At arl0 = 60, h is about 6.3 for k = 0.3 and about 5.2 for k = 1: below
  # Uh = 6 only the larger allowance can reach the target.
  set.seed(105)
  out <- withWarnings(kSearch(p0, p1, arl0 = 60, kValues = c(0.3, 1),
                              nRep = 200, Uh = 6, progress = FALSE))
  res <- out$value
  expect_match(out$warnings, "^for k = 0.3 the in-control ARL cannot be brought to the target .*: never chosen$",
               all = FALSE)
  expect_identical(res$history$reached, c(FALSE, TRUE))
  expect_identical(res$k, 1)
  expect_true(is.na(res$history$arl1[1]))
  expect_type(res$searches[[1]], "character")
  expect_match(res$searches[[1]], "at Uh = 6")
  # When no allowance can reach it, the error says what to change.
  expect_error(kSearch(p0, p1, arl0 = 100, kValues = c(0.3, 1), nRep = 50,
                       Uh = 2, progress = FALSE),
               "no allowance of 'kValues'.*Change 'kValues' or 'arl0'")
  # Every out-of-control run ends before tau: the error names tau, not h.
  set.seed(107)
  expect_error(kSearch(p0, p1, arl0 = 20, kValues = c(0.3, 1), nRep = 100,
                       tau = 25000, progress = FALSE),
               "signalled before tau = 25000.*or 'tau'")
})

test_that("a best allowance at an end of the grid is pointed out", {
  set.seed(106)
  out <- withWarnings(kSearch(p0, c(0.7, 0.1, 0.1, 0.1), arl0 = 40,
                              kValues = c(0.3, 0.6), nRep = 200,
                              progress = FALSE))
  expect_match(out$warnings, "^the least arl1 lies at the (lower|upper) end of the grid",
               all = FALSE)
})

test_that("set.seed() before kSearch() fixes its result; the bar changes nothing", {
  set.seed(103)
  out <- capture.output(a <- suppressWarnings(
    kSearch(p0, p1, arl0 = 30, kValues = c(0.3, 0.6, 1), nRep = 150,
            progress = TRUE)))
  expect_identical(sum(lengths(regmatches(out, gregexpr("100%", out, fixed = TRUE)))), 1L)
  set.seed(103)
  out <- capture.output(b <- suppressWarnings(
    kSearch(p0, p1, arl0 = 30, kValues = c(0.3, 0.6, 1), nRep = 150,
            progress = FALSE)))
  expect_identical(out, character(0))
  expect_identical(a, b)
})

test_that("arguments in ... reach every hSearch()", {
  set.seed(104)
  res <- suppressWarnings(kSearch(p0, p1, arl0 = 40, kValues = c(0.3, 1),
                                  nRep = 150, tol = 0.3, maxProbes = 40,
                                  Uh = 20, progress = FALSE))
  for (s in res$searches) {
    expect_identical(s$tol, 0.3)
    expect_identical(s$maxProbes, 40L)
  }
})

test_that("the default grid lies below d - 1, the statistic of one step from rest", {
  grid <- eval(formals(kSearch)$kValues, list(p0 = rep(0.1, 10)))
  expect_true(all(grid > 0 & grid < 9))
  expect_identical(grid, sort(grid))
})

test_that("a best allowance at the lower end points down to k = 0", {
  set.seed(8)
  out <- withWarnings(kSearch(rep(0.2, 5), p1 = c(0.3, 0.175, 0.175, 0.175, 0.175),
                              arl0 = 50, kValues = c(0.05, 0.1, 1), nRep = 300,
                              progress = FALSE))
  ks <- out$value
  expect_identical(ks$k, 0.05)
  expect_match(ks$messages, all = FALSE, "lower end of the grid, k = 0.05: .*extend 'kValues' with smaller allowances, down to k = 0")
  h <- ks$history
  close <- abs(h$arl1[1] - h$arl1[2]) < 2 * sqrt(h$SE1[1]^2 + h$SE1[2]^2)
  expect_identical(any(grepl("any of them will do", ks$messages)), close)
})

test_that("the grid keeps the runs' paths of its best allowance so far only", {
  ns <- asNamespace("dorvik")
  row <- function(k, arl1, reached = TRUE, arl0 = 100) {
    data.frame(k = k, h = 1, arl0 = arl0, SE0 = 1, arl1 = arl1, SE1 = 1,
               reached = reached, exact = TRUE, capped1 = 0L, nObs = 1)
  }
  search <- function() list(curve = list(ARL = 1, paths = list(level = 1)))
  # arl1 by allowance: the best moves from 1 to 3; row 2 cannot reach the
  # target, row 4 is slower after the shift than in control, row 5 ties
  # with the best (the first one stays).
  rows <- list(row(1, 40), row(2, NA, reached = FALSE), row(3, 20),
               row(4, 150), row(5, 20))
  searches <- list(search(), "unreachable", search(), search(), search())
  kept <- lapply(seq_along(rows), function(done) {
    searches <<- ns$.kKeepPaths(searches, rows, done)
    vapply(searches, function(s) is.list(s) && !is.null(s$curve$paths), NA)
  })
  expect_identical(kept[[1]], c(TRUE, FALSE, TRUE, TRUE, TRUE))
  expect_identical(kept[[3]], c(FALSE, FALSE, TRUE, TRUE, TRUE))
  expect_identical(kept[[5]], c(FALSE, FALSE, TRUE, FALSE, FALSE))
  # As many sets as the best so far and the row just done, at most.
  expect_true(all(vapply(seq_along(kept), function(i) sum(kept[[i]][seq_len(i)]), 0) <= 2))
  # The pick is the one the result reports.
  expect_identical(ns$.kPick(rows, searches, 5L)$best, 3L)
  # A real grid: only the allowance picked keeps its paths.
  set.seed(3)
  res <- suppressWarnings(kSearch(rep(0.25, 4), c(0.4, 0.2, 0.2, 0.2), arl0 = 40,
                                  kValues = c(0.2, 0.5, 1), nRep = 300,
                                  progress = FALSE))
  hasPaths <- vapply(res$searches, function(s) !is.null(s$curve$paths), NA)
  expect_identical(which(hasPaths), match(res$k, res$history$k))
})
