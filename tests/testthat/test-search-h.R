# hSearch(): the control limit for a target in-control ARL.

test_that("the found h has the target ARL, checked by a ten times larger run", {
  cases <- list(
    list(d = 3, k = 0.2, arl0 = 100, seed = 11),
    list(d = 5, k = 1, arl0 = 150, seed = 12)
  )
  for (cs in cases) {
    p0 <- rep(1 / cs$d, cs$d)
    set.seed(cs$seed)
    res <- quietH(cs$k, p0, arl0 = cs$arl0, nRep = 2000)
    expect_true(res$exact)
    expect_lte(abs(res$arl0 / cs$arl0 - 1), res$tol)
    set.seed(cs$seed + 100)
    check <- getARL(res$h, cs$k, p0, nRep = 20000)
    # The search's estimate is within tol of the target; the truth is within
    # a few standard errors of both estimates.
    margin <- res$tol * cs$arl0 + 4 * sqrt(res$SE^2 + check$SE^2)
    expect_lte(abs(check$ARL - cs$arl0), margin,
               label = sprintf("d = %d: |ARL - arl0|", cs$d))
  }
})

test_that("the result describes the search: history, counts, interval", {
  p0 <- rep(0.25, 4)
  set.seed(21)
  res <- quietH(0.5, p0, arl0 = 80, nRep = 400)
  expect_s3_class(res, "dorvikHSearch")
  hist <- res$history
  expect_s3_class(hist, "data.frame")
  expect_identical(names(hist)[1:2], c("h", "arl0"))
  expect_identical(nrow(hist), res$nProbes)
  expect_identical(hist$h[1L], 0)
  # The returned h is one of the probes, with its own estimate.
  i <- which(hist$h == res$h)
  expect_length(i, 1L)
  expect_identical(res$arl0, hist$arl0[i])
  expect_identical(res$SE, hist$SE[i])
  expect_true(all(hist$h >= res$Lh & hist$h <= res$Uh))
  # Every observation simulated is counted: ARL * nRep per probe.
  expect_equal(res$nObs, sum(hist$arl0) * 400)
  expect_identical(res$target, 80)
  expect_identical(res$status, "converged")
  expect_true(is.na(res$message))
})

test_that("each probe is a getARL() run, replayed in order under the same seed", {
  p0 <- c(0.4, 0.3, 0.2, 0.1)
  set.seed(31)
  res <- quietH(0.3, p0, arl0 = 60, nRep = 300)
  set.seed(31)
  replay <- vapply(res$history$h, function(h) getARL(h, 0.3, p0, nRep = 300)$ARL, 0)
  expect_identical(replay, res$history$arl0)
})

test_that("set.seed() before a search fixes its result", {
  p0 <- rep(0.2, 5)
  set.seed(41)
  a <- quietH(1, p0, arl0 = 100, nRep = 500)
  set.seed(41)
  b <- quietH(1, p0, arl0 = 100, nRep = 500)
  expect_identical(a, b)
  set.seed(42)
  c <- quietH(1, p0, arl0 = 100, nRep = 500)
  expect_false(identical(a$history, c$history))
})

test_that("a too small Uh is widened until the target is bracketed", {
  p0 <- rep(0.2, 5)
  set.seed(51)
  res <- quietH(1, p0, arl0 = 100, nRep = 500, Uh = 1)
  expect_true(res$exact)
  expect_gte(res$widenings, 1L)
  expect_identical(res$Uh, 2^res$widenings)
  expect_gt(res$h, 1)
  expect_lte(res$h, res$Uh)
})

test_that("a Lh above the target is moved down, and capped probes stay quiet", {
  p0 <- rep(0.2, 5)
  set.seed(52)
  # At h = 20 most runs reach the cap: the probe counts as too large, its
  # capped runs go to the history, and no warning escapes the search.
  expect_no_warning(res <- quietH(1, p0, arl0 = 100, nRep = 50, Lh = 20))
  expect_identical(res$history$h[1L], 20)
  expect_gt(res$history$capped[1L], 0L)
  expect_lt(res$Lh, res$h)
  expect_lte(abs(res$arl0 / 100 - 1), res$tol)
  expect_identical(res$history$capped[res$history$h == res$h], 0L)
})

test_that("an unreachable target stops with an error that says why", {
  p0 <- rep(0.2, 5)
  # No widening allowed and Uh far too small.
  expect_error(quietH(1, p0, arl0 = 100, nRep = 100, Uh = 5, maxWiden = 0),
               "cannot be reached.*at Uh = 5 is only")
  # Near the cap of 25001 observations a large share of the runs is capped.
  set.seed(53)
  expect_error(quietH(1, p0, arl0 = 20000, nRep = 50),
               "cannot be reached.*reach the cap of 25001 observations")
  # Already at h = 0 the ARL exceeds the target: the chart resets on every
  # observation of the first category, so it needs about 1 / 0.3 steps.
  set.seed(54)
  expect_error(quietH(1, c(0.7, 0.1, 0.1, 0.1), arl0 = 2, nRep = 100),
               "cannot be reached.*at h = 0 is already")
})

test_that("an ARL that jumps across the target is flagged, closest probe returned", {
  # d = 3, k = 1.5: one step from rest moves the statistic by 0.5 only, the
  # statistic takes few values, and the ARL jumps from about 200 to about
  # 600 at h = 2.5.
  set.seed(61)
  expect_warning(res <- quietH(1.5, rep(1 / 3, 3), arl0 = 370, nRep = 500),
                 "cannot be hit exactly")
  expect_false(res$exact)
  expect_identical(res$status, "step")
  expect_match(res$message, "jumps across the target")
  rel <- abs(res$history$arl0 / 370 - 1)
  expect_identical(res$h, res$history$h[which.min(rel)])
  expect_gt(min(rel), res$tol)
  # The bracket around the jump is narrower than hTol.
  below <- res$history$h[res$history$arl0 < 370]
  above <- res$history$h[res$history$arl0 > 370]
  expect_lt(min(above) - max(below), res$hTol)
})

test_that("the probe cap is honoured", {
  set.seed(71)
  expect_warning(res <- quietH(1, rep(0.2, 5), arl0 = 100, nRep = 200,
                               tol = 1e-4, maxProbes = 4),
                 "in maxProbes = 4 probes")
  expect_identical(res$nProbes, 4L)
  expect_identical(nrow(res$history), 4L)
  expect_identical(res$status, "maxProbes")
  expect_false(res$exact)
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
