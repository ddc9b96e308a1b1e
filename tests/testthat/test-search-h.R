# hSearch(): the control limit for a target in-control ARL, from one set of
# runs continued to a rising level and the exact inversion of its curve.

test_that("the found h has the target ARL, checked by a ten times larger run", {
  cases <- list(list(d = 3, k = 0.2, arl0 = 100, seed = 11),
                list(d = 5, k = 1, arl0 = 150, seed = 12),
                list(d = 10, k = 4.5, arl0 = 100, seed = 13))
  for (cs in cases) {
    p0 <- rep(1 / cs$d, cs$d)
    set.seed(cs$seed)
    res <- quietH(cs$k, p0, arl0 = cs$arl0, nRep = 2000)
    expect_true(res$exact)
    # The estimate at h is the first piece of the curve at the target.
    expect_gte(res$arl0, cs$arl0)
    expect_lt(res$arl0, cs$arl0 * (1 + res$tol))
    set.seed(cs$seed + 100)
    check <- getARL(res$h, cs$k, p0, nRep = 20000)
    expect_lte(abs(check$ARL - cs$arl0), 4 * sqrt(res$SE^2 + check$SE^2),
               label = sprintf("d = %d: |ARL - arl0|", cs$d))
  }
})

test_that("the result is the inversion of its own curve, reproducible by seed", {
  p0 <- rep(0.25, 4)
  set.seed(21)
  res <- quietH(0.5, p0, arl0 = 80, nRep = 400)
  cv <- res$curve
  expect_s3_class(cv, "dorvikCurve")
  at <- predict(cv, c(res$h, res$Lh, res$Uh - 1e-9 * res$Uh))
  expect_identical(at$ARL[1], res$arl0)
  expect_identical(at$SE[1], res$SE)
  expect_true(all(at$ARL == res$arl0))   # [Lh, Uh) is one piece
  below <- predict(cv, res$Lh * (1 - 1e-12))$ARL
  expect_lt(below, 80)
  # The history: the levels the runs were continued to, then the returned h,
  # each with the curve's value there.
  hist <- res$history
  expect_identical(names(hist), c("h", "arl0", "SE", "capped"))
  expect_identical(hist$h[nrow(hist)], res$h)
  expect_identical(hist$arl0, predict(cv, hist$h)$ARL)
  expect_identical(hist$h[1L], 0)
  expect_true(all(diff(hist$h[-nrow(hist)]) > 0))
  expect_identical(res$nProbes, nrow(hist))
  expect_identical(res$nObs, cv$nObs)
  set.seed(21)
  expect_identical(quietH(0.5, p0, arl0 = 80, nRep = 400), res)
})

test_that("the climb simulates each run once, about one set of runs at the target", {
  # A run pauses at a record and resumes where it paused: the observations
  # are the sum over runs of the time of each run's last record.
  set.seed(31)
  res <- quietH(1, rep(0.2, 5), arl0 = 200, nRep = 1000)
  set.seed(31)
  runs <- ns$.runs(1, rep(0.2, 5), rep(0.2, 5), 0L, 1000L)
  s <- ns$.hSearchSetup(1, rep(0.2, 5), arl0 = 200, nRep = 1000)
  climb <- ns$.climb(runs, s)
  rec <- runs$records()
  expect_identical(runs$nObs(), as.double(sum(tapply(rec$time, rec$run, max))))
  expect_identical(climb$curve$ARL, res$curve$ARL)
  expect_identical(runs$nObs(), res$nObs)
  expect_lt(res$nObs / (200 * 1000), 1.3)
})

test_that("a true step across the target is reported, never noise", {
  # d = 3, k = 1: the statistic lives on a lattice, and ARL(h) jumps from
  # about 215 to about 585 at h = 5.
  set.seed(51)
  expect_warning(res <- quietH(1, rep(1 / 3, 3), arl0 = 370, nRep = 2000),
                 "at h = 5, a true step")
  expect_identical(res$status, "step")
  expect_false(res$exact)
  expect_gt(res$arl0, 500)
  expect_lt(res$arlBelow, 250)
  expect_equal(res$stepAt, 5)
  # Never the level of the atom: clear of all its runs' records, inside a
  # piece the runs determine.
  expect_gt(res$h, 5 * (1 + 1e-12))
  expect_identical(predict(res$curve, res$h)$ARL, res$arl0)
  # Also when the climb stops a rounding error below an atom (d = 5, k = 1:
  # runs pause at 6 up to the last bits).
  set.seed(201)
  low <- suppressWarnings(quietH(1, rep(0.2, 5), arl0 = 40, nRep = 100))
  expect_gt(low$h, 6 * (1 + 1e-9))
  expect_identical(predict(low$curve, low$h)$ARL, low$arl0)
  # The same atom found with another seed: it is not noise.
  set.seed(52)
  again <- suppressWarnings(quietH(1, rep(1 / 3, 3), arl0 = 370, nRep = 500))
  expect_equal(again$stepAt, 5)
  # A smooth case with few runs and a tight tolerance: no step is reported.
  set.seed(1)
  expect_no_warning(res <- quietH(1, rep(0.2, 5), arl0 = 100, nRep = 200,
                                  tol = 0.01))
  expect_identical(res$status, "converged")
})

test_that("unreachable targets stop with an error that says why", {
  p0 <- rep(0.2, 5)
  expect_error(quietH(1, p0, arl0 = 100, nRep = 100, Uh = 5),
               "cannot be reached: at Uh = 5 the in-control ARL is only")
  set.seed(53)
  expect_error(quietH(1, p0, arl0 = 20000, nRep = 50, maxRL = 25001),
               "cannot be reached.*reach the cap of 25001 observations")
  set.seed(54)
  expect_error(quietH(1, c(0.7, 0.1, 0.1, 0.1), arl0 = 2, nRep = 100),
               "cannot be reached.*at h = 0 is already")
  set.seed(55)
  expect_error(quietH(1, p0, arl0 = 370, nRep = 100, maxProbes = 3),
               "after maxProbes = 3 levels")
})

test_that("a search from Lh returns an h at or above it", {
  set.seed(56)
  res <- quietH(1, rep(0.2, 5), arl0 = 60, nRep = 300, Lh = 6)
  expect_gte(res$h, 6)
  expect_identical(res$history$h[1L], 6)
  expect_gte(res$arl0, 60)
})

test_that("the progress bar is shown on request and changes nothing", {
  p0 <- rep(0.25, 4)
  set.seed(81)
  out <- capture.output(a <- hSearch(0.5, p0, arl0 = 50, nRep = 200,
                                     progress = TRUE))
  expect_true(any(grepl("100%", out, fixed = TRUE)))
  set.seed(81)
  out <- capture.output(b <- hSearch(0.5, p0, arl0 = 50, nRep = 200,
                                     progress = FALSE))
  expect_identical(out, character(0))
  expect_identical(a, b)
})
