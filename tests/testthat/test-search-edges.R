# The searches at their edges: a start past the target, noise just below a
# step, steps within the tolerance, too few runs, charts slower after the
# shift, and the warnings of a grid.

test_that("a start already past the target is an error, from h = 0 or from Lh", {
  cases <- list(
    list(k = 1, p0 = rep(0.2, 5), arl0 = 50, Lh = 12, nRep = 500, seed = 1,
         error = "at Lh = 12 is already [0-9.]+; choose a smaller 'Lh'"),
    list(k = 1, p0 = c(0.7, 0.1, 0.1, 0.1), arl0 = 2, Lh = 0, nRep = 100,
         seed = 54, error = "at h = 0 is already [0-9.]+; choose a larger 'arl0'"))
  for (cs in cases) {
    set.seed(cs$seed)
    err <- tryCatch(quietH(cs$k, cs$p0, arl0 = cs$arl0, Lh = cs$Lh, nRep = cs$nRep),
                    error = function(e) e)
    expect_s3_class(err, "dorvikUnreachable")
    expect_match(conditionMessage(err), cs$error)
  }
  # Just below the target at Lh the search climbs as usual.
  set.seed(56)
  expect_gte(quietH(1, rep(0.2, 5), arl0 = 60, nRep = 300, Lh = 6)$h, 6)
})

# d = 3, p0 = (.5, .3, .2), k = 2: the exact in-control ARL is 203.7 on
# [5.2455, 6) and 766 above the step at 6; with 2000 runs these seeds put
# the piece below under the target of 200.
test_that("noise just below a step is resolved by extra runs, not taken for the step", {
  for (seed in c(3, 5, 7)) {
    set.seed(seed)
    res <- suppressWarnings(quietH(2, c(0.5, 0.3, 0.2), arl0 = 200, nRep = 2000))
    expect_gte(res$h, 5.2455, label = sprintf("seed %d: h", seed))
    expect_lt(res$h, 6, label = sprintf("seed %d: h", seed))
    expect_gte(res$arl0, 200)
    expect_gt(res$extraRuns, 0L)
    # The result's curve is that of all runs, the extra ones too.
    expect_identical(res$curve$nRep, 2000L + res$extraRuns)
    expect_identical(predict(res$curve, res$h)$ARL, res$arl0)
    expect_identical(res$history$arl0[nrow(res$history)], res$arl0)
  }
  # Without extra runs the step is taken; with too few it is taken and said
  # to be unresolved.
  s <- ns$.hSearchSetup(2, c(0.5, 0.3, 0.2), arl0 = 200, nRep = 2000)
  s$extraRuns <- 0L
  set.seed(5)
  none <- ns$.hSearchRun(s)
  expect_gt(none$h, 6)
  expect_identical(none$extraRuns, 0L)
  s$extraRuns <- 1L
  set.seed(5)
  few <- ns$.hSearchRun(s)
  expect_gt(few$h, 6)
  expect_identical(few$extraRuns, 2000L)
  expect_match(few$messages, all = FALSE, "within 2 standard errors below the target .*not resolved within the budget of 1 x nRep")
  # A piece below clearly under the target needs no extra runs.
  set.seed(51)
  far <- suppressWarnings(quietH(1, rep(1 / 3, 3), arl0 = 370, nRep = 2000))
  expect_identical(far$extraRuns, 0L)
  expect_identical(far$status, "step")
})

test_that("a true step is reported when the ARL above it is within tol of the target", {
  # d = 2, k = 0.5: the ARL doubles at a step just at the target.
  set.seed(1)
  expect_warning(res <- quietH(0.5, c(0.5, 0.5), 370, nRep = 2000),
                 "a true step of the chart's statistic")
  expect_lte(res$arl0, 370 * (1 + res$tol))
  expect_identical(res$status, "step")
  expect_false(res$exact)
  expect_gt(res$arl0 / res$arlBelow, 1.5)
})

test_that("too few runs to place h past the target are said to be too few", {
  for (seed in 2:4) {
    set.seed(seed)
    expect_warning(res <- quietH(1, rep(0.2, 5), arl0 = 50, nRep = 1),
                   "too few runs to place h; raise 'nRep'")
    expect_gt(res$arl0, 50 * 1.5)
    expect_false(res$exact)
  }
})

rare0 <- c(good = 0.99, defective = 0.01)
rare1 <- c(0.97, 0.03)

test_that("an allowance slower after the shift than in control is flagged, never picked", {
  set.seed(1)
  out <- withWarnings(kSearch(rare0, rare1, arl0 = 370, kValues = c(0.01, 0.5),
                              nRep = 500, tau = 50, progress = FALSE))
  res <- out$value
  warned <- out$warnings
  # One warning per finding, each its own sentence, as kept in the result.
  expect_identical(warned, res$messages)
  expect_gte(length(warned), 2L)
  expect_match(warned[1], "^for k = 0.01 the chart is slower after the shift than in control")
  expect_false(any(grepl("; for k = |; no allowance", warned)))
  expect_identical(res$history$slower, c(TRUE, FALSE))
  expect_gte(res$history$arl1[1], res$history$arl0[1])
  expect_identical(res$k, 0.5)
  # Its best arl1 is above the target arl0: said too.
  expect_match(res$messages, all = FALSE, "no allowance of the grid detects this shift sooner than the false-alarm spacing")
  set.seed(1)
  expect_error(kSearch(rare0, rare1, arl0 = 370, kValues = 0.01, nRep = 500,
                       tau = 50, progress = FALSE),
               "for k = 0.01 the chart is slower after the shift than in control .*Change 'kValues'")
})

test_that("the warnings of a grid name the right allowances; no shift is refused", {
  p0 <- rep(0.2, 5)
  p1 <- c(0.4, rep(0.15, 4))
  set.seed(1)
  err <- tryCatch(kSearch(p0, p1, arl0 = 24000, kValues = c(1, 2), Uh = 5,
                          nRep = 100, progress = FALSE), error = function(e) e)
  # Each allowance with its own reason: its own search's error (every
  # allowance starts from the state at entry).
  reason <- vapply(c(1, 2), function(k) {
    set.seed(1)
    tryCatch(quietH(k, p0, arl0 = 24000, Uh = 5, nRep = 100, method = "runs"),
             dorvikUnreachable = conditionMessage)
  }, "")
  expect_false(identical(reason[1], reason[2]))
  expect_true(grepl(paste0("for k = 1, ", reason[1], "; for k = 2, ", reason[2]),
                    conditionMessage(err), fixed = TRUE))
  # k = 0 is the least allowance there is: no grid to extend below it.
  set.seed(3)
  res <- suppressWarnings(kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15),
                                  arl0 = 30, kValues = c(0, 0.3), nRep = 200,
                                  progress = FALSE))
  expect_identical(res$k, 0)
  expect_false(any(grepl("end of the grid", res$messages)))
  expect_error(kSearch(p0, p0, progress = FALSE),
               "'p1' equals 'p0': there is no shift to detect")
})

test_that("maxRL: runs continue past 25001, capped at maxRL, and the default is unchanged", {
  p5 <- rep(0.2, 5)
  # A run set with a short cap ends its unsignalled runs there, with the
  # last record at +Inf, and the curve counts them as capped.
  set.seed(7)
  expect_warning(cv <- arlCurve(0.5, p5, hMax = 1e6, nRep = 20, maxRL = 50),
                 "20 of 20 runs reached the cap of 50 time points")
  at <- predict(cv, 1e6)
  expect_identical(c(at$ARL, at$capped), c(50, 20))
  expect_identical(cv$maxRL, 50L)
  # The default is the cap of getARL(): the curve at hMax is getARL's.
  set.seed(8)
  a <- arlCurve(1, p5, hMax = 8, nRep = 300)
  set.seed(8)
  expect_identical(predict(a, 8)$ARL, getARL(8, 1, p5, nRep = 300)$ARL)
  set.seed(8)
  expect_identical(arlCurve(1, p5, hMax = 8, nRep = 300, maxRL = 25001), a)
  # A target above 25001: refused on whole runs capped at 25001, designed
  # with a larger maxRL (no run capped, the longest past 25001), and by
  # default on the cycles, which are not capped.
  expect_error(quietH(1, p5, arl0 = 30000, nRep = 50, maxRL = 25001),
               "'arl0' must be .*< 25001")
  set.seed(9)
  expect_identical(quietH(1, p5, arl0 = 30000, nRep = 50)$method, "cycles")
  set.seed(9)
  hs <- quietH(1, p5, arl0 = 30000, nRep = 50, maxRL = 1e6)
  expect_gte(hs$arl0, 30000)
  expect_identical(predict(hs$curve, hs$h)$capped, 0L)
  expect_identical(hs$curve$maxRL, 1000000L)
  set.seed(9)
  rs <- ns$.runsNew(1, p5, p5, 0L, 50L, 1L, 1e6)
  ns$.runsContinue(rs, hs$h)
  expect_gt(max(ns$.runsRecords(rs)$time), 25001L)
  expect_error(quietH(1, p5, arl0 = 100, nRep = 50, maxRL = 1.5),
               "'maxRL' must be")
  expect_error(kSearch(p5, c(0.4, rep(0.15, 4)), arl0 = 300, nRep = 50,
                       maxRL = 200, progress = FALSE),
               "'arl0' must be .*< 200")
})
