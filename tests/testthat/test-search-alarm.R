# Searches on a false-alarm probability: hSearch()/kSearch() with within
# and alpha.

test_that("the found h meets P(RL <= within) <= alpha, checked by a larger run", {
  cases <- list(list(k = 1, p0 = rep(0.2, 5), within = 20, alpha = 0.1),
                list(k = 0.3, p0 = c(0.6, 0.3, 0.1), within = 10, alpha = 0.25))
  for (cs in cases) {
    set.seed(71)
    # (The first case meets a true step at h = 9; its P lies below alpha.)
    hs <- suppressWarnings(quietH(cs$k, cs$p0, within = cs$within,
                                  alpha = cs$alpha, nRep = 2000))
    expect_lte(hs$falseAlarm, cs$alpha)
    expect_gt(hs$falseAlarm, cs$alpha / 2)
    set.seed(72)
    g <- getARL(hs$h, cs$k, cs$p0, nRep = 20000)
    check <- pRunLength(g, cs$within)
    # Independent runs: within 4 combined SEs of the search's own figure,
    # and not above the target beyond that.
    expect_lte(abs(check$P - hs$falseAlarm), 4 * sqrt(check$SE^2 + hs$falseAlarmSE^2))
    expect_lte(check$P, cs$alpha + 4 * sqrt(check$SE^2 + hs$falseAlarmSE^2))
    # The runs stop after within + 1 time points: arl0 is the mean of the
    # run lengths cut there, a lower bound of the ARL.
    expect_true(hs$arl0Lower)
    cut <- pmin(g$runLengths, cs$within + 1)
    expect_equal(mean(cut), hs$arl0,
                 tolerance = 5 * sqrt(var(cut) / length(cut) + hs$SE^2) / hs$arl0)
    expect_lt(hs$arl0, g$ARL)
  }
})

test_that("h is the smallest on the search's own runs, and arl0 is read there", {
  set.seed(73)
  hs <- quietH(1, rep(0.2, 5), within = 30, alpha = 0.15, nRep = 1000)
  cv <- hs$curve
  at <- pRunLength(cv, 30, h = hs$h)
  expect_identical(at$P, hs$falseAlarm)
  expect_lte(at$P, 0.15)
  # Just below the piece that holds h the target is missed.
  below <- pRunLength(cv, 30, h = hs$Lh - 1e-9 * hs$Lh)
  expect_gt(below$P, 0.15)
  expect_identical(predict(cv, hs$h)$ARL, hs$arl0)
  expect_identical(hs$history$falseAlarm[nrow(hs$history)], hs$falseAlarm)
  # Reproducible by seed; the climb costs about one set of runs at arl0.
  set.seed(73)
  expect_identical(quietH(1, rep(0.2, 5), within = 30, alpha = 0.15, nRep = 1000)$h, hs$h)
  expect_lt(hs$nObs / (hs$arl0 * hs$nRep), 1.5)
  # No run is simulated past the window and one time point more.
  expect_lte(max(cv$paths$time), 31)
  expect_lte(hs$nObs, 31 * hs$nRep)
  expect_gt(max(hs$curve$capped), 0)
})

test_that("a false-alarm design simulates no run past the window, whatever its ARL", {
  # P(RL <= 40) <= 0.01 needs an ARL of about 4000 or more: runs continued
  # to their signals would cost about 100 times as much.
  set.seed(77)
  hs <- quietH(1, rep(0.2, 5), within = 40, alpha = 0.01, nRep = 300)
  expect_lte(hs$falseAlarm, 0.01)
  expect_lte(hs$nObs, 41 * 300)
  expect_lte(hs$arl0, 41)
  out <- gsub("\\s+", " ", paste(capture.output(print(hs), print(summary(hs))), collapse = " "))
  expect_match(out, "arl0 is a lower bound of the in-control ARL, the mean of the run lengths cut at 41 time points")
  expect_match(out, "arl0 >= [0-9.]+ \\(the mean run length cut at 41 time points\\)")
  expect_match(out, "In-control run lengths at h: 5% >= 41, 25% >= 41, median >= 41", fixed = TRUE)
  # The same for kSearch's allowances and its fresh runs.
  set.seed(77)
  ks <- suppressWarnings(kSearch(rep(0.2, 5), c(0.4, 0.15, 0.15, 0.15, 0.15),
                                 kValues = c(0.5, 1), nRep = 300, within = 40,
                                 alpha = 0.01, progress = FALSE))
  expect_true(all(ks$history$arl0 <= 41))
  expect_lte(ks$search$nObs, 41 * 300)
  expect_identical(ks$history$h[2L], hs$h)
})

test_that("a false-alarm kSearch flags an allowance slower than its geometric false-alarm spacing", {
  # The vignette's rare-category case: arl1 far beyond the window of 50 (and
  # above arl0's lower bound), yet below the spacing of the false alarms.
  p0 <- c(0.9, 0.07, 0.03)
  set.seed(2028)
  ks <- suppressWarnings(kSearch(p0, p1 = c(0.85, 0.09, 0.06), within = 50, alpha = 0.05,
                                 kValues = c(0.05, 2), nRep = 500, progress = FALSE))
  spacing <- -50 / log1p(-ks$history$falseAlarm)
  expect_true(any(ks$history$arl1 > ks$history$arl0))
  expect_identical(ks$history$slower, ks$history$arl1 >= spacing)
  expect_false(any(ks$history$slower))
})

test_that("a true step across alpha is reported and h lies above it", {
  # d = 3, k = 1: the statistic has atoms at the whole numbers; P(RL <= 50)
  # falls from about 0.5 to 0.2 at h = 4.
  set.seed(1)
  expect_warning(hs <- quietH(1, rep(1 / 3, 3), within = 50, alpha = 0.3, nRep = 2000),
                 "P\\(RL <= 50\\) jumps across the target alpha = 0.3 at h = 4, a true step")
  expect_identical(hs$status, "step")
  expect_false(hs$exact)
  expect_gt(hs$h, 4)
  expect_identical(hs$stepAt, 4)
  expect_lt(hs$falseAlarm, 0.3)
  expect_identical(hs$arlBelow, predict(hs$curve, 4 * (1 - 1e-10))$ARL)
  expect_lt(hs$arlBelow, hs$arl0)
})

test_that("within/alpha are checked and exclusive of arl0, before any draw", {
  state <- rngState()
  p0 <- rep(0.2, 5)
  bad <- list(list(list(within = 10), "give both 'within' and 'alpha'.*'alpha' is missing"),
              list(list(alpha = 0.1), "'within' is missing"),
              list(list(within = 10, alpha = 0.1, arl0 = 200), "either 'arl0'.*not both"),
              list(list(within = 0, alpha = 0.1), "'within' must be a single whole number from 1 to 25000"),
              list(list(within = 25001, alpha = 0.1), "'within' = 25001 is not below the longest run simulated, maxRL = 25001: give a larger 'maxRL'"),
              list(list(within = 500, alpha = 0.1, maxRL = 400), "'within' = 500 is not below .* maxRL = 400"),
              list(list(within = 1e10, alpha = 0.1), paste0("'within' = 1e\\+10 is not below .*: a design ",
                                                            "simulates at most 2,147,483,646 time points")),
              list(list(within = 10, alpha = 1), "'alpha' must be a single finite number > 0 and < 1"))
  for (row in bad) {
    expect_error(do.call(quietH, c(list(k = 1, p0 = p0), row[[1]])), row[[2]])
    expect_error(do.call(kSearch, c(list(p0 = p0, p1 = p0, kValues = 1, progress = FALSE),
                                    row[[1]])), row[[2]])
  }
  expect_identical(.Random.seed, state)
})

test_that("a window past the default cap is designed with a larger maxRL", {
  # P(RL <= 30000) = 0.5: most runs are longer than getARL()'s cap.
  set.seed(73)
  out <- withWarnings(quietH(1, rep(0.2, 5), within = 30000, alpha = 0.5,
                             maxRL = 1e5, nRep = 400))
  hs <- out$value
  # The runs stop after 30001 time points, below maxRL: none reaches that
  # cap, and nothing is said of it.
  expect_false(any(grepl("reached the cap", out$warnings)))
  expect_lte(max(hs$curve$paths$time), 30001)
  expect_lte(hs$falseAlarm, 0.5)
  set.seed(74)
  cv <- suppressWarnings(arlCurve(1, rep(0.2, 5), hMax = hs$h, nRep = 1000, maxRL = 1e5))
  check <- pRunLength(cv, 30000, hs$h)
  expect_lte(abs(check$P - hs$falseAlarm), 4 * sqrt(check$SE^2 + hs$falseAlarmSE^2))
})

test_that("an unreachable false-alarm target stops with an error that says why", {
  set.seed(74)
  err <- expect_error(quietH(1, rep(0.2, 5), within = 50, alpha = 0.01, nRep = 200,
                             maxProbes = 3), class = "dorvikUnreachable")
  expect_match(conditionMessage(err),
               "P\\(RL <= 50\\) <= 0.01 cannot be reached: after maxProbes = 3 levels")
})

test_that("kSearch() compares allowances at equal false-alarm probability", {
  p0 <- rep(0.2, 5)
  p1 <- c(0.4, 0.15, 0.15, 0.15, 0.15)
  set.seed(75)
  ks <- suppressWarnings(kSearch(p0, p1, kValues = c(0.5, 1), nRep = 600,
                                 within = 20, alpha = 0.2, progress = FALSE))
  expect_true(all(ks$history$falseAlarm <= 0.2))
  # Every allowance starts from the generator state at the call.
  for (i in 1:2) {
    set.seed(75)
    hs <- quietH(ks$history$k[i], p0, within = 20, alpha = 0.2, nRep = 600)
    expect_identical(ks$history$h[i], hs$h)
    expect_identical(ks$history$falseAlarm[i], hs$falseAlarm)
  }
  out <- paste(capture.output(print(summary(ks))), collapse = "\n")
  expect_match(out, "P\\(RL <= 20\\) <= 0.2 for every allowance")
})

test_that("the search plots P(RL <= within) against h on a log scale", {
  set.seed(76)
  hs <- quietH(1, rep(0.2, 5), within = 20, alpha = 0.2, nRep = 300)
  pdf(NULL)
  on.exit(dev.off())
  expect_identical(withVisible(plot(hs))$visible, FALSE)
  expect_true(par("ylog"))
  out <- paste(capture.output(print(summary(hs))), collapse = "\n")
  expect_match(out, "Target: P\\(RL <= 20\\) <= 0.2 in control")
})

test_that("an alpha within half a run of 1 is met as any other, not called unreachable", {
  p <- c(0.4, 0.3, 0.2, 0.1)
  # With 200 runs, alpha = 0.999 asks for at least one run without a signal
  # within 10 time points: the climb must not stop where every run signals.
  for (alpha in c(0.996, 0.999)) {
    set.seed(1)
    hs <- suppressWarnings(quietH(1, p, within = 10, alpha = alpha, nRep = 200))
    expect_lte(hs$falseAlarm, alpha)
    expect_lt(hs$falseAlarm, 1)
    # the least h: just below it every run signals within 10
    below <- pRunLength(hs$curve, 10, h = hs$Lh * (1 - 1e-9))$P
    expect_gt(below, alpha)
  }
})
