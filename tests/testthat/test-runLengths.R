# The run-length distribution from a curve's run paths and from getARL().

test_that("at hMax the curve's P(RL <= m) and quantiles are getARL()'s, exactly", {
  # tau = 0: the run set continued to hMax holds getARL()'s runs, in order.
  cases <- list(list(k = 0.01, p0 = c(0.99, 0.01), h = 7.5, n = 800L),
                list(k = 1, p0 = rep(0.2, 5), h = 8, n = 600L))
  m <- c(0, 1, 5, 25, 100, 400, 5000)
  probs <- c(0, 0.01, 0.1, 0.5, 0.9, 1)
  for (cs in cases) {
    set.seed(101)
    cv <- arlCurve(cs$k, cs$p0, hMax = cs$h, nRep = cs$n)
    set.seed(101)
    g <- getARL(cs$h, cs$k, cs$p0, nRep = cs$n)
    pc <- pRunLength(cv, m, h = cs$h)
    expect_identical(pc$P, vapply(m, function(v) mean(g$runLengths <= v), 0))
    expect_identical(pc, pRunLength(g, m))
    for (type in c(1L, 7L)) {
      expect_identical(quantile(cv, probs, h = cs$h, type = type)$quantile,
                       unname(quantile(g$runLengths, probs, type = type)))
    }
    expect_identical(runLengths(cv, cs$h)$lengths, g$runLengths)
  }
})

test_that("run lengths at every h follow a run-by-run reading of the records", {
  # tau = 20 discards the runs that signal before the change point, and a
  # high limit gives capped runs; each run's length at h is the time of its
  # first record above h.
  set.seed(21)
  rs <- engineRuns(0.2, c(0.9, 0.1), c(0.7, 0.3), tau = 20L, nRep = 300L,
                   levels = c(1, 4, 8))
  rec <- ns$.runsRecords(rs)
  paths <- ns$.curvePaths(rec, 300L)
  # The paths the engine reads off its runs' chains are those of the
  # records (levels interleaved across runs by the three continuations).
  expect_identical(ns$.runsPaths(rs), paths)
  for (h in c(0, 0.5, 2, 3.99, 5, 7.9)) {
    plain <- vapply(split(seq_along(rec$run), rec$run), function(i) {
      rec$time[i][which(rec$level[i] > h)[1L]]
    }, 0L)
    expect_identical(ns$.lengthsAt(paths, h), unname(plain), label = sprintf("h = %g", h))
  }
  # A run not yet past h has no length there.
  expect_true(anyNA(ns$.lengthsAt(paths, 1e6)))

  set.seed(22)
  cv <- suppressWarnings(arlCurve(0.05, c(0.5, 0.5), tau = 3, hMax = 60,
                                  nRep = 40))
  for (h in c(2, 30, 60)) {
    d <- runLengths(cv, h)
    at <- predict(cv, h)
    expect_identical(length(d$lengths), at$runs)
    expect_identical(d$capped, at$capped)
    expect_equal(mean(d$lengths), at$ARL, tolerance = 1e-13)
  }
  expect_gt(runLengths(cv, 60)$capped, 0L)
})

test_that("below hMax the curve agrees with getARL() at that h within SEs", {
  p0 <- rep(0.25, 4)
  set.seed(5)
  cv <- arlCurve(0.5, p0, hMax = 7, nRep = 4000)
  m <- c(1, 5, 20, 60)
  for (h in c(3, 5.5)) {
    set.seed(round(10 * h))
    g <- getARL(h, 0.5, p0, nRep = 4000)
    a <- pRunLength(cv, m, h = h)
    b <- pRunLength(g, m)
    expect_true(all(abs(a$P - b$P) <= 4 * sqrt(a$SE^2 + b$SE^2) + 1e-12),
                label = sprintf("P(RL <= m) at h = %g", h))
    qa <- quantile(cv, 0.5, h = h)
    qb <- quantile(g, 0.5)
    # The two medians' intervals overlap.
    expect_true(qa$lower <= qb$upper && qb$lower <= qa$upper)
  }
})

test_that("the intervals hold their estimates and cover at about the level", {
  set.seed(3)
  cv <- arlCurve(1, rep(0.2, 5), hMax = 8, nRep = 500)
  p <- pRunLength(cv, c(1, 10, 100, 1000, 30000), h = c(4, 8))
  expect_true(all(p$lower <= p$P & p$P <= p$upper))
  expect_identical(p$upper[p$within == 30000], c(1, 1))
  expect_identical(nrow(p), 10L)
  q <- quantile(cv, c(0.1, 0.5, 0.9), h = 8, level = 0.9)
  expect_true(all(q$lower <= q$quantile & q$quantile <= q$upper))
  # Coverage of the 90% interval for the median of a known distribution
  # (geometric run lengths): about 90% over many samples.
  set.seed(4)
  truth <- qgeom(0.5, 0.05) + 1
  hit <- replicate(400, {
    d <- structure(list(lengths = rgeom(200, 0.05) + 1, cappedAt = 25001, h = 1),
                   class = "dorvikRunLengths")
    q <- quantile(d, 0.5, level = 0.9)
    q$lower <= truth && truth <= q$upper
  })
  expect_gt(mean(hit), 0.85)
})

test_that("arguments are checked by name", {
  set.seed(1)
  cv <- arlCurve(1, rep(0.2, 5), hMax = 5, nRep = 100)
  g <- getARL(5, 1, rep(0.2, 5), nRep = 100)
  expect_error(pRunLength(cv, 10), "'h' is missing")
  expect_error(pRunLength(cv, 10, h = 6), "'h' must lie in the curve's range \\[0, 5\\]; entry 1 is 6")
  expect_error(pRunLength(cv, -1, h = 2), "'within' must have every entry >= 0")
  expect_error(pRunLength(g, 10, h = 2), "'h' is fixed for a getARL\\(\\) result")
  expect_error(pRunLength(list(), 10), "'x' must be a result of arlCurve")
  expect_error(quantile(cv, 1.5, h = 2), "'probs' must be")
  expect_error(quantile(cv, 0.5, h = 2, level = 1), "'level' must be")
  expect_error(runLengths(cv), "'h' is missing")
  expect_error(pRunLength(cv, 1, h = 2, level = 0), "'level' must be")
})

test_that("an hSearch() result gives the distribution at its h", {
  set.seed(9)
  # h lies just above a true step (the warning says so).
  hs <- suppressWarnings(hSearch(1, rep(0.2, 5), arl0 = 50, nRep = 400,
                                 progress = FALSE))
  d <- runLengths(hs)
  expect_identical(d$h, hs$h)
  expect_equal(mean(d$lengths), hs$arl0, tolerance = 1e-13)
  expect_identical(pRunLength(hs, 10), pRunLength(hs$curve, 10, h = hs$h))
  expect_identical(quantile(hs, 0.5), quantile(hs$curve, 0.5, h = hs$h))
})

test_that("the plot draws the distribution on a log axis, the capped share included", {
  set.seed(22)
  cv <- suppressWarnings(arlCurve(0.05, c(0.5, 0.5), hMax = 60, nRep = 40))
  pdf(NULL)
  on.exit(dev.off())
  for (what in c("cdf", "survival")) {
    expect_identical(withVisible(plot(runLengths(cv, 60), what = what))$visible, FALSE)
    expect_true(par("xlog"))
  }
  expect_error(plot(runLengths(cv, 60), what = "hist"), "should be one of")
  out <- capture.output(print(runLengths(cv, 60)))
  expect_match(out[2], "reached the cap of 25001")
})

test_that("P(RL <= m) at and past the cap counts capped runs as no signal, a lower bound", {
  set.seed(5)
  g <- suppressWarnings(getARL(h = 9, k = 1, p0 = rep(0.25, 4), nRep = 400, maxRL = 60))
  rl <- runLengths(g)
  capped <- sum(rl$lengths >= 60)
  expect_gt(capped, 0L)
  signalled <- sum(rl$lengths < 60)
  cases <- list(list(m = 59, atCap = FALSE, P = sum(rl$lengths <= 59) / 400),
                list(m = 60, atCap = TRUE, P = signalled / 400),
                list(m = 1e6, atCap = TRUE, P = signalled / 400))
  for (cs in cases) {
    p <- pRunLength(g, cs$m)
    expect_identical(p$atCap, cs$atCap, info = cs$m)
    expect_equal(p$P, cs$P, info = cs$m)
    expect_lt(p$P, 1)
    # the interval reaches up to every capped run signalling
    if (cs$atCap) expect_gte(p$upper, (signalled + capped) / 400 - 1e-12)
  }
  expect_identical(pRunLength(g, 60)$P, pRunLength(g, 59)$P)
})
