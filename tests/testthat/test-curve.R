# arlCurve() and the engine's run sets behind it.

test_that("one continuation to h is getARL() at h, draw for draw", {
  # With tau = 0 no run is discarded, and a run continued until its
  # statistic first exceeds h consumes the stream exactly as getARL's run.
  cases <- list(list(k = 1, p0 = rep(0.2, 5), h = 6.5, n = 500L),
                list(k = 0.3, p0 = c(0.5, 0.3, 0.2), h = 4, n = 300L))
  for (cs in cases) {
    set.seed(7)
    cv <- arlCurve(cs$k, cs$p0, hMax = cs$h, nRep = cs$n)
    after <- .Random.seed
    set.seed(7)
    g <- getARL(cs$h, cs$k, cs$p0, nRep = cs$n)
    expect_identical(.Random.seed, after)
    at <- predict(cv, cs$h)
    expect_identical(c(at$ARL, at$SE), c(g$ARL, g$SE))
  }
})

test_that("a curve continued level by level agrees with getARL() within SEs", {
  p0 <- rep(0.25, 4)
  set.seed(11)
  rs <- engineRuns(0.5, p0, nRep = 3000L, levels = c(0, 2, 4.5, 7))
  cv <- curveFromRecords(ns$.runsRecords(rs), 3000L, 0L)
  for (h in c(1.5, 3, 5, 6.9)) {
    set.seed(round(100 * h))
    g <- quietNearLimit(getARL(h, 0.5, p0, nRep = 3000))
    at <- cv$ARL[ns$.pieceAt(cv, h)]
    expect_lte(abs(at - g$ARL), 4 * sqrt(cv$SE[ns$.pieceAt(cv, h)]^2 + g$SE^2),
              label = sprintf("h = %g", h))
  }
})

test_that("tau discards and capped runs at every h match a run-by-run reading", {
  # d = 2, p0 = (0.9, 0.1), p1 shifted after tau = 20; and a limit so high
  # that some runs reach the cap of 25001 observations.
  p0 <- c(0.9, 0.1)
  set.seed(21)
  rs <- engineRuns(0.2, p0, c(0.7, 0.3), tau = 20L, nRep = 400L,
                   levels = c(1, 4, 8))
  rec <- ns$.runsRecords(rs)
  cv <- curveFromRecords(rec, 400L, 20L)
  for (h in c(0, 0.5, 2, 5, 7.9)) {
    ref <- curveAt(rec, h, tau = 20)
    j <- ns$.pieceAt(cv, h)
    expect_equal(c(cv$ARL[j], cv$SE[j], cv$runs[j]), unname(ref[c("ARL", "SE", "n")]),
                 label = sprintf("h = %g", h))
  }
  expect_lt(cv$runs[1], 400L)            # early false alarms are discarded
  set.seed(22)
  expect_warning(capped <- arlCurve(0.05, c(0.5, 0.5), hMax = 60, nRep = 30),
                 "reached the cap of 25001")
  rec <- ns$.runsRecords(engineRuns(0.05, c(0.5, 0.5), nRep = 30L, levels = 0))
  at <- predict(capped, 60)
  expect_gt(at$capped, 0L)
  expect_lte(at$ARL, 25001)
})

test_that("the curve is a classed object that prints, summarises, predicts and plots", {
  set.seed(31)
  cv <- arlCurve(1, rep(1 / 3, 3), hMax = 5.5, nRep = 1000)
  expect_s3_class(cv, "dorvikCurve")
  out <- capture.output(print(cv))
  expect_match(out[1], "k = 1, d = 3, tau = 0, h in \\[0, 5.5\\]")
  pr <- predict(cv, c(-1, 0, 2.5, 5.5))
  expect_identical(names(pr), c("h", "ARL", "SE", "lower", "upper", "runs", "capped"))
  expect_true(is.na(pr$ARL[1]))
  expect_identical(pr$ARL[2], 1)
  expect_equal(pr$upper - pr$ARL, qnorm(0.975) * pr$SE)
  # The steps of d = 3, k = 1 at the whole numbers are found as true steps.
  sm <- summary(cv)
  expect_true(all(c(1, 2, 3, 4, 5) %in% round(sm$steps$h, 9)))
  expect_match(paste(capture.output(print(sm)), collapse = "\n"), "True steps")
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(withVisible(plot(cv, target = 370))$visible, FALSE)
  expect_true(par("ylog"))
})

test_that("arlCurve() refuses bad arguments by name, before any draw", {
  good <- list(k = 1, p0 = rep(0.2, 5), hMax = 5, nRep = 10)
  bad <- list(list("k", -1, "single finite number >= 0"),
              list("k", 4, "must be below 4"),
              list("p0", c(0.5, 0.6), "sum to 1"),
              list("p1", c(0.5, 0.5), "same length as 'p0'"),
              list("tau", -1, "whole number from 0"),
              list("hMax", -1, "single finite number >= 0"),
              list("hMax", Inf, "single finite number"),
              list("nRep", 0, "whole number from 1"),
              list("cl", "localhost", "must be a cluster"))
  for (row in bad) {
    args <- good
    args[row[[1]]] <- list(row[[2]])
    state <- rngState()
    err <- expect_error(do.call(arlCurve, args), label = row[[1]])
    expect_match(conditionMessage(err), sprintf("'%s'.*%s", row[[1]], row[[3]]))
    expect_identical(.Random.seed, state)
  }
  expect_error(arlCurve(1, rep(0.2, 5)), "'hMax' is missing")
})

test_that("grouped data: a sample of n per time point, the chart's grouped step", {
  # A plain reading of the grouped chart: the expected accumulator grows by
  # n * p0, each time point is one rmultinom(1, n, p) sample (dyadic p, so
  # R's rmultinom draws as the C one does).
  groupedRun <- function(n, k, h, p0) {
    d <- length(p0); O <- E <- numeric(d); m <- 0
    repeat {
      g <- as.vector(rmultinom(1, n, p0))
      t <- (O - E) + g - n * p0
      Q <- 0
      for (term in (t * t) / (E + n * p0)) Q <- Q + term
      if (Q <= k) { O <- E <- numeric(d); y <- 0 } else {
        y <- Q - k; r <- y / Q; E <- (E + n * p0) * r; O <- (g + O) * r
      }
      m <- m + 1
      if (m >= 25001 || y > h) return(m)
    }
  }
  p0 <- c(0.5, 0.25, 0.25)
  set.seed(41)
  cv <- arlCurve(2, p0, hMax = 6, nRep = 40, n = 5)
  set.seed(41)
  rl <- vapply(1:40, function(i) groupedRun(5, 2, 6, p0), 0)
  expect_identical(predict(cv, 6)$ARL, mean(rl))
  expect_identical(cv$runs, rep(40L, length(cv$runs)))
  expect_identical(cv$n, 5L)
  expect_match(capture.output(print(cv))[1], "n = 5 per time point")
  # n = 1 is the ungrouped chart; the allowance bound grows with n.
  set.seed(42)
  a <- arlCurve(0.5, p0, hMax = 3, nRep = 50, n = 1)
  set.seed(42)
  b <- arlCurve(0.5, p0, hMax = 3, nRep = 50)
  expect_identical(a, b)
  expect_error(arlCurve(1, p0, hMax = 3, nRep = 5, n = 0), "'n' must be a single whole number")
  expect_error(arlCurve(3.5, p0, hMax = 3, nRep = 5), "'k' must be below 3")
  set.seed(43)
  expect_s3_class(arlCurve(3.5, p0, hMax = 3, nRep = 5, n = 2), "dorvikCurve")
  # The searches take n too, and design in time points.
  set.seed(44)
  hs <- suppressWarnings(quietH(2, p0, arl0 = 50, nRep = 300, n = 5))
  expect_identical(hs$n, 5L)
  expect_gte(hs$arl0, 50)
  set.seed(45)
  ks <- suppressWarnings(kSearch(p0, c(0.25, 0.5, 0.25), arl0 = 40,
                                 kValues = c(1, 3), nRep = 200, n = 4,
                                 progress = FALSE))
  expect_identical(ks$searches[[1]]$n, 4L)
})
