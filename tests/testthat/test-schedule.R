# A known schedule: rows of p0 and counts n per time point used in order,
# runs that end unsignalled after the last time point.

# A plain-R run of the chart on a schedule (P a T x d matrix, n per time
# point): each time point's sample by rmultinom from its row, the chart's
# arithmetic with that row as the in-control probabilities; the run ends at
# its first statistic above h or after T time points (length T + 1: no
# signal within the schedule).
scheduleRunR <- function(P, n, k, h) {
  T <- nrow(P); d <- ncol(P)
  E <- O <- numeric(d)
  for (t in seq_len(T)) {
    p <- P[t, ]
    g <- as.vector(stats::rmultinom(1, n[t], p))
    e <- n[t] * p
    u <- ((O - E) + g) - e
    q <- Reduce(`+`, (u * u) / (E + e), accumulate = FALSE, 0)
    if (q <= k) {
      E <- O <- numeric(d); y <- 0
    } else {
      r <- (q - k) / q; E <- (E + e) * r; O <- (g + O) * r; y <- q - k
    }
    if (y > h) return(t)
  }
  T + 1L
}

seasonal <- function(T, amp, d = 3) {
  tt <- seq_len(T)
  pc <- 0.15 + amp * sin(2 * pi * tt / 12)
  cbind(a = 0.6 - pc / 2, b = 0.4 - pc / 2, c = pc)[, seq_len(d)]
}

test_that("a schedule replays bit for bit in plain R on dyadic rows", {
  # Rows that sum to exactly 1 in binary: R's rmultinom takes them as they
  # are, so the engine's draws and the plain-R ones are the same uniforms.
  rows <- rbind(c(0.5, 0.25, 0.25), c(0.625, 0.25, 0.125), c(0.375, 0.5, 0.125),
                c(0.75, 0.125, 0.125))
  cases <- list(list(n = 1L, k = 0.5, h = 3), list(n = c(1L, 3L, 2L, 5L), k = 1, h = 4))
  for (cs in cases) {
    P <- rows[rep_len(1:4, 18), ]
    n <- rep_len(cs$n, 18)
    set.seed(11)
    cv <- arlCurve(k = cs$k, p0 = schedule(P, n), hMax = cs$h, nRep = 300)
    seedEngine <- .Random.seed
    set.seed(11)
    byR <- vapply(1:300, function(i) scheduleRunR(P, n, cs$k, cs$h), 0)
    expect_identical(runLengths(cv, h = cs$h)$lengths, as.double(byR))
    expect_identical(seedEngine, .Random.seed)
    expect_true(any(byR == 19) && any(byR <= 18))
  }
})

test_that("P(RL <= T) on a seasonal schedule agrees with a plain-R simulation", {
  cases <- list(
    list(T = 24, P = seasonal(24, 0.08), n = rep(c(5L, 8L, 12L), 8), k = 1, h = 6),
    list(T = 36, P = seasonal(36, 0.1), n = rep(1L, 36), k = 0.3, h = 3))
  for (cs in cases) {
    s <- schedule(cs$P, cs$n)
    set.seed(2024)
    cv <- arlCurve(k = cs$k, p0 = s, hMax = cs$h, nRep = 20000)
    m <- c(cs$T %/% 3, cs$T)
    eng <- pRunLength(cv, within = m, h = cs$h)
    set.seed(77)
    nR <- 3000
    byR <- vapply(seq_len(nR), function(i) scheduleRunR(cs$P, cs$n, cs$k, cs$h), 0)
    pR <- vapply(m, function(mm) mean(byR <= mm), 0)
    se <- sqrt(eng$SE^2 + pR * (1 - pR) / nR)
    expect_true(all(abs(eng$P - pR) < 4 * se),
                info = paste(format(eng$P), format(pR), collapse = " / "))
    expect_true(all(pR > 0.02 & pR < 0.98))
  }
})

test_that("identical rows with constant n equal the fixed-p0 grouped design bit for bit", {
  cases <- list(list(p = c(0.5, 0.3, 0.2), n = 1L, k = 0.5, h = 4, T = 25),
                list(p = c(0.5, 0.3, 0.2), n = 4L, k = 0.5, h = 4, T = 30),
                list(p = c(0.3, 0.25, 0.2, 0.15, 0.1), n = 10L, k = 1, h = 8, T = 20))
  for (cs in cases) {
    P <- matrix(cs$p, cs$T, length(cs$p), byrow = TRUE)
    set.seed(5)
    a <- arlCurve(k = cs$k, p0 = schedule(P, cs$n), hMax = cs$h, nRep = 400)
    seedA <- .Random.seed
    set.seed(5)
    b <- suppressWarnings(arlCurve(k = cs$k, p0 = cs$p, n = cs$n, hMax = cs$h,
                                   nRep = 400, maxRL = cs$T))
    expect_identical(seedA, .Random.seed)
    # The time point past the schedule is counted but takes no draw.
    expect_identical(a$nObs, b$nObs + sum(runLengths(a, h = cs$h)$lengths == cs$T + 1))
    for (h in c(cs$h / 2, cs$h)) {
      ra <- runLengths(a, h = h)$lengths
      rb <- runLengths(b, h = h)$lengths
      expect_identical(pmin(ra, cs$T), rb)
      expect_identical(ra > cs$T, rb == cs$T & ra > cs$T)
      expect_identical(pRunLength(a, within = cs$T - 1, h = h)$P,
                       pRunLength(b, within = cs$T - 1, h = h)$P)
    }
    expect_true(any(runLengths(a, h = cs$h)$lengths == cs$T + 1))
  }
})

test_that("hSearch(within =, alpha =) on a schedule meets alpha, checked independently", {
  P <- seasonal(30, 0.08)
  s <- schedule(P, rep(c(4L, 6L), 15))
  set.seed(8)
  hs <- hSearch(k = 1, p0 = s, within = 30, alpha = 0.1, nRep = 6000, progress = FALSE)
  expect_s3_class(hs, "dorvikAlarmSearch")
  expect_lte(hs$falseAlarm, 0.1)
  expect_identical(colnames(hs$p0$p0), c("a", "b", "c"))
  # The probability at h on independent runs, and just below h it is higher.
  set.seed(9)
  cv <- arlCurve(k = 1, p0 = s, hMax = hs$h, nRep = 20000)
  at <- pRunLength(cv, within = 30, h = c(hs$Lh * 0.8, hs$h))
  expect_lt(abs(at$P[2] - hs$falseAlarm), 4 * sqrt(at$SE[2]^2 + hs$falseAlarmSE^2))
  expect_gt(at$P[1], 0.1)
  # A within inside the schedule gives a lower limit.
  set.seed(8)
  hs20 <- hSearch(k = 1, p0 = s, within = 20, alpha = 0.1, nRep = 6000, progress = FALSE)
  expect_lt(hs20$h, hs$h)
  expect_false(any(grepl("cap", hs$messages)))
  expect_output(print(summary(hs)), paste0(
    "P\\(RL <= 30\\) <= 0.1 in control, on a schedule of 30 time points.*",
    "arl0.*(as|cut at) 31"))
})

test_that("a schedule's results keep p0's category names and print what they are", {
  s <- schedule(seasonal(12, 0.05), 3)
  expect_identical(colnames(s$p0), c("a", "b", "c"))
  expect_identical(s$n, rep(3L, 12))
  expect_output(print(s), "Schedule of 12 time points, 3 categories; 3 observations")
  set.seed(1)
  cv <- arlCurve(k = 1, p0 = s, hMax = 4, nRep = 200)
  expect_identical(colnames(cv$p0$p0), c("a", "b", "c"))
  expect_output(print(cv), "a schedule of 12 time points")
  rl <- runLengths(cv, h = 3)
  expect_output(print(rl), "did not signal within the schedule \\(run length 13\\)")
  expect_identical(rl$cappedAt, 13L)
  expect_identical(rl$capped, sum(rl$lengths == 13))
})

test_that("bad schedules and arguments that do not apply to one are refused", {
  P <- seasonal(10, 0.05)
  s <- schedule(P)
  cases <- list(
    list(quote(schedule(c(0.5, 0.5))), "'p0' must be a numeric matrix"),
    list(quote(schedule()), "'p0' is missing"),
    list(quote(schedule(P[, 1:2])), "summing to 1"),
    list(quote(schedule(P, n = 1:3)), "'n' must be the number of observations per time point"),
    list(quote(schedule(P, n = 0)), "'n' must be"),
    list(quote(schedule(P[1, , drop = FALSE], n = 1:2)),
         "per time point: one whole number >= 1; got an integer vector of length 2$"),
    list(quote(schedule(P, n = 2.5)), "'n' must be"),
    list(quote(schedule(P, n = c(NA, rep(1, 9)))), "'n' must be"),
    list(quote(schedule(matrix(c(1, 0), 3, 2, byrow = TRUE))), "> 0"),
    list(quote(arlCurve(k = 0.5, p0 = s, p1 = s, hMax = 3)), "'p1' does not apply to a schedule"),
    list(quote(arlCurve(k = 0.5, p0 = s, tau = 2, hMax = 3)), "'tau' does not apply"),
    list(quote(arlCurve(k = 0.5, p0 = s, n = 2, hMax = 3)), "give it to schedule\\(\\)"),
    list(quote(arlCurve(k = 0.5, p0 = s, hMax = 3, maxRL = 50)), "'maxRL' does not apply"),
    list(quote(arlCurve(k = 0.5, p0 = s)), "'hMax' is missing"),
    list(quote(arlCurve(k = 100, p0 = s, hMax = 3)), "'k' must be below"),
    list(quote(hSearch(k = 0.5, p0 = s, progress = FALSE)), "designed on the false-alarm probability"),
    list(quote(hSearch(k = 0.5, p0 = s, within = 11, alpha = 0.1, progress = FALSE)),
         "at most the 10 time points"),
    list(quote(hSearch(k = 0.5, p0 = s, within = 5, alpha = 0.1, n = 3, progress = FALSE)),
         "'n' does not apply"),
    list(quote(hSearch(k = 0.5, p0 = s, within = 5, alpha = 0.1, maxRL = 99, progress = FALSE)),
         "'maxRL' does not apply"),
    list(quote(hSearch(k = 0.5, p0 = s, within = 5, arl0 = 100, progress = FALSE)),
         "give both 'within' and 'alpha'"),
    list(quote(getARL(h = 3, k = 0.5, p0 = s)), "has no ARL of its own"),
    list(quote(kSearch(p0 = s, p1 = c(0.4, 0.3, 0.3), progress = FALSE)),
         "kSearch\\(\\) does not take a schedule"),
    list(quote(arlProfile(h = 3, k = 0.5, p0 = s, p1 = list(c(0.4, 0.3, 0.3)))),
         "arlProfile\\(\\) does not take a schedule"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]]))
  set.seed(1)
  cv <- arlCurve(k = 0.5, p0 = s, hMax = 3, nRep = 50)
  expect_error(pRunLength(cv, within = 11, h = 2), "at most the 10 time points")
})

test_that("catCusum(design = ) on a schedule judges the data against its rows in order", {
  P <- seasonal(12, 0.08)
  s <- schedule(P, 6)
  set.seed(3)
  hs <- hSearch(k = 1, p0 = s, within = 12, alpha = 0.2, nRep = 2000, progress = FALSE)
  set.seed(4)
  x <- t(vapply(1:12, function(t) as.vector(rmultinom(1, 6, P[t, ])), numeric(3)))
  colnames(x) <- c("a", "b", "c")
  byDesign <- catCusum(x, design = hs)
  byHand <- catCusum(x, p0 = P, k = 1, h = hs$h)
  expect_identical(byDesign$statistic, byHand$statistic)
  # Under way: the first time points of the schedule.
  part <- catCusum(x[1:5, ], design = hs)
  expect_identical(part$statistic, byHand$statistic[1:5])
  expect_error(catCusum(x, p0 = P, design = hs), "do not give 'p0'")
  x[7, ] <- x[7, ] + c(1, 0, 0)
  expect_warning(catCusum(x, design = hs),
                 "schedule has n = 6 at time point 7, but 'x' has 7 there \\(1 time points differ\\)")
})

test_that("a run set on a schedule keeps a cap below the schedule's end", {
  # Capped at maxRL <= T, the schedule's runs are the fixed design's at that
  # cap, capped runs included.
  p <- c(0.5, 0.3, 0.2)
  P <- matrix(p, 20, 3, byrow = TRUE)
  ns <- asNamespace("dorvik")
  set.seed(21)
  a <- ns$.runsNew(0.5, schedule(P, 2), NULL, 0L, 300L, maxRL = 8L)
  ns$.runsContinue(a, 5)
  seedA <- .Random.seed
  set.seed(21)
  b <- ns$.runsNew(0.5, p, p, 0L, 300L, size = 2L, maxRL = 8L)
  ns$.runsContinue(b, 5)
  expect_identical(seedA, .Random.seed)
  expect_identical(ns$.runsRecords(a), ns$.runsRecords(b))
  at <- ns$.runsAt(a, c(2, 4))
  expect_identical(at, ns$.runsAt(b, c(2, 4)))
  expect_true(all(at$capped > 0))
})

test_that("a chart on a schedule's design says so and update() goes on along the schedule", {
  P <- seasonal(12, 0.08)
  s <- schedule(P, 6)
  set.seed(3)
  hs <- hSearch(k = 1, p0 = s, within = 12, alpha = 0.2, nRep = 1000, progress = FALSE)
  set.seed(4)
  x <- t(vapply(1:12, function(t) as.vector(rmultinom(1, 6, P[t, ])), numeric(3)))
  colnames(x) <- c("a", "b", "c")
  whole <- catCusum(x, design = hs)
  # Split anywhere, in one or more batches: the chart of all the data.
  for (cuts in list(5L, c(1L, 11L), c(3L, 4L, 8L))) {
    ends <- c(cuts, 12L)
    ch <- catCusum(x[seq_len(cuts[1L]), , drop = FALSE], design = hs)
    expect_output(print(ch), sprintf("schedule, time points 1 to %d of its 12", cuts[1L]))
    for (i in seq_along(cuts)) {
      ch <- update(ch, x[(ends[i] + 1L):ends[i + 1L], , drop = FALSE])
    }
    expect_identical(ch$statistic, whole$statistic, info = paste(cuts, collapse = " "))
    expect_identical(ch$p0, whole$p0)
  }
  expect_output(print(summary(whole)), "p0 from the design's schedule")
  expect_false(any(grepl("risk-adjusted", capture.output(print(whole)))))
  part <- catCusum(x[1:4, ], design = hs)
  expect_error(update(whole, x[1, , drop = FALSE]),
               "schedule has 12 time points, but 'newdata' would take the chart to time point 13")
  expect_error(update(part, x[5:6, ], p0 = P[5:6, ]), "follows its design's schedule.*leave 'p0' out")
  y <- x[5:6, ]
  y[2, ] <- y[2, ] + c(0, 1, 0)
  expect_warning(update(part, y), "schedule has n = 6 at time point 6, but 'newdata' has 7")
  expect_error(catCusum(rbind(x, x[1, ]), design = hs),
               "schedule has 12 time points, but 'x' would take the chart to time point 13")
})

test_that("a curve on a schedule plots its false-alarm probability within the schedule", {
  s <- schedule(seasonal(12, 0.05), 3)
  set.seed(1)
  cv <- arlCurve(k = 1, p0 = s, hMax = 6, nRep = 300)
  for (size in list(c(480, 480), c(800, 600))) {
    p <- recordPlot(function() plot(cv, target = 0.1), size[1L], size[2L])
    expect_true(any(grepl("False-alarm probability within the schedule (T = 12)",
                          p$titles$text, fixed = TRUE)))
    expect_match(p$legends$text, "estimated P\\(RL <= 12\\).*alpha 0.1")
    expect_identical(hiddenParts(p), character(0))
  }
  # The ARL curve of a fixed p0 keeps its own title and scale.
  set.seed(1)
  fixed <- arlCurve(k = 1, p0 = c(0.5, 0.3, 0.2), hMax = 4, nRep = 100)
  expect_true("Estimated ARL curve" %in% recordPlot(function() plot(fixed, target = 50))$titles$text)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_error(plot(cv, target = 370), "'target' must be")
  # Its summary's true steps are drops of P(RL <= T), read from the runs.
  st <- summary(cv)$steps
  expect_gt(nrow(st), 0L)
  expect_true(all(st$Pbelow >= st$Pabove))
  at <- pRunLength(cv, within = 12, h = st$h)$P
  expect_equal(st$Pabove[order(st$h)] <= at[order(st$h)] + 1e-12, rep(TRUE, nrow(st)))
  expect_output(print(summary(cv)), "P\\(RL <= 12\\) below P\\(RL <= 12\\) above")
})
