# Designs with a case mix: p0 a matrix of risk profiles, each simulated
# observation drawing a profile (by the weights), then its category.

mixProfiles <- rbind(c(.80, .15, .05), c(.50, .30, .20), c(.20, .40, .40))

# A plain-R simulation of the scheme: nRep runs of the risk-adjusted chart
# (allowance k, limit h); at every time point a profile j by the weights,
# the category from P1[j, ] (P0[j, ] before tau), the chart judged against
# P0[j, ]; with n > 1 each time point is a sample of n cases of that one
# profile, judged against n P0[j, ]. Returns the ARL (counted from tau;
# runs that end before tau left out) and its SE.
plainMixARL <- function(P0, P1, w, k, h, nRep, tau = 0, n = 1) {
  d <- ncol(P0)
  rl <- numeric(0)
  while (length(rl) < nRep) {
    E <- O <- numeric(d); y <- 0; m <- 0
    while (y <= h) {
      j <- sample.int(nrow(P0), 1L, prob = w)
      p <- n * P0[j, ]
      g <- tabulate(sample.int(d, n, replace = TRUE,
                               prob = if (m < tau) P0[j, ] else P1[j, ]), d)
      t <- ((O - E) + g) - p
      q <- sum((t * t) / (E + p))
      if (q <= k) { E <- O <- numeric(d); y <- 0 } else {
        y <- q - k; r <- y / q; E <- (E + p) * r; O <- (g + O) * r
      }
      m <- m + 1
    }
    if (m >= tau) rl <- c(rl, m - tau)   # as getARL(): a run ending at tau counts 0
  }
  c(ARL = mean(rl), SE = sd(rl) / sqrt(nRep))
}

test_that("a mix of one repeated profile is the fixed-p0 design, bit for bit", {
  p0 <- c(.5, .3, .2)
  P <- matrix(p0, 40, 3, byrow = TRUE)
  set.seed(31); fixed <- arlCurve(k = 0.5, p0 = p0, hMax = 4, nRep = 400)
  set.seed(31); mixed <- arlCurve(k = 0.5, p0 = P, hMax = 4, nRep = 400)
  expect_identical(mixed$ARL, fixed$ARL)
  expect_identical(mixed$paths, fixed$paths)
  shift <- oddsShift(c(1, 1, 3))
  grid <- c(.25, .5, 1)
  # (a step of the statistic at k = 1 gives a warning, the same in both)
  set.seed(32); fixed <- suppressWarnings(kSearch(p0, p1 = shift(p0), arl0 = 60,
                                                  kValues = grid, nRep = 300, progress = FALSE))
  set.seed(32); mixed <- suppressWarnings(kSearch(P, p1 = shift, arl0 = 60,
                                                  kValues = grid, nRep = 300, progress = FALSE))
  expect_identical(mixed$history, fixed$history)
  expect_identical(c(mixed$k, mixed$h, mixed$arl1), c(fixed$k, fixed$h, fixed$arl1))
  # and with samples of n per time point, the grouped fixed-p0 design
  for (n in c(2L, 12L)) {
    set.seed(33); fixed <- arlCurve(k = 0.5, p0 = p0, p1 = shift(p0), tau = 3,
                                    hMax = 6, nRep = 300, n = n)
    set.seed(33); mixed <- arlCurve(k = 0.5, p0 = P, p1 = shift, tau = 3,
                                    hMax = 6, nRep = 300, n = n)
    expect_identical(mixed$paths, fixed$paths, label = n)
    expect_identical(mixed$ARL, fixed$ARL, label = n)
    # (grouped counts make steps of the statistic: a warning, the same in both)
    set.seed(34); fixed <- suppressWarnings(hSearch(k = 1, p0 = p0, arl0 = 40, n = n,
                                                    nRep = 300, progress = FALSE))
    set.seed(34); mixed <- suppressWarnings(hSearch(k = 1, p0 = P, arl0 = 40, n = n,
                                                    nRep = 300, progress = FALSE))
    expect_identical(c(mixed$h, mixed$arl0, mixed$SE), c(fixed$h, fixed$arl0, fixed$SE),
                     label = n)
  }
})

test_that("the design's ARL agrees with a plain-R simulation of the scheme", {
  w <- c(6, 1, 1)
  shift <- oddsShift(c(1, 1, 2.5))
  P1 <- t(apply(mixProfiles, 1, shift))
  cases <- list(
    list(p1 = NULL, P1 = mixProfiles, h = 3, tau = 0, n = 1),
    list(p1 = shift, P1 = P1, h = 3, tau = 5, n = 1),
    # grouped: a sample of n of one drawn profile per time point
    list(p1 = NULL, P1 = mixProfiles, h = 5, tau = 0, n = 8),
    list(p1 = shift, P1 = P1, h = 8, tau = 4, n = 3))
  for (cs in cases) {
    label <- sprintf("n = %d, tau = %d", cs$n, cs$tau)
    set.seed(41)
    cv <- arlCurve(k = 0.5, p0 = mixProfiles, p1 = if (is.null(cs$p1)) mixProfiles else cs$p1,
                   tau = cs$tau, hMax = cs$h, nRep = 3000, weights = w, n = cs$n)
    got <- predict(cv, cs$h)
    set.seed(42)
    want <- plainMixARL(mixProfiles, cs$P1, w, k = 0.5, h = cs$h, nRep = 3000,
                        tau = cs$tau, n = cs$n)
    expect_lt(abs(got$ARL - want[["ARL"]]), 4 * sqrt(got$SE^2 + want[["SE"]]^2),
              label = label)
    # the weights matter: equally weighted profiles give another ARL
    set.seed(41)
    flat <- predict(arlCurve(k = 0.5, p0 = mixProfiles, p1 = cs$P1, tau = cs$tau,
                             hMax = cs$h, nRep = 3000, n = cs$n), cs$h)
    expect_gt(abs(flat$ARL - got$ARL), 4 * sqrt(got$SE^2 + flat$SE^2), label = label)
  }
})

test_that("a grouped case-mix design's arl0 agrees with a plain-R simulation at its h", {
  w <- c(6, 1, 1)
  set.seed(43)
  hs <- hSearch(k = 1.7, p0 = mixProfiles, weights = w, n = 6, arl0 = 40,
                nRep = 3000, progress = FALSE)
  expect_identical(hs$n, 6L)
  set.seed(44)
  want <- plainMixARL(mixProfiles, mixProfiles, w, k = 1.7, h = hs$h, nRep = 3000, n = 6)
  expect_lt(abs(hs$arl0 - want[["ARL"]]), 4 * sqrt(hs$SE^2 + want[["SE"]]^2))
  # the grouped design is not the one of single cases: n = 1 needs another h
  set.seed(43)
  single <- suppressWarnings(hSearch(k = 1.7, p0 = mixProfiles, weights = w, arl0 = 40,
                                     nRep = 3000, progress = FALSE))
  expect_gt(abs(single$h - hs$h), 0.5)
})

test_that("repeated profiles are merged into weights without changing the design", {
  a <- mixProfiles[1, ]; b <- mixProfiles[3, ]
  set.seed(51); rows <- arlCurve(k = 0.5, p0 = rbind(a, a, b, a), hMax = 3, nRep = 300)
  set.seed(51); weighted <- arlCurve(k = 0.5, p0 = rbind(a, b), weights = c(3, 1),
                                     hMax = 3, nRep = 300)
  expect_identical(rows$paths, weighted$paths)
  set.seed(51); zero <- arlCurve(k = 0.5, p0 = rbind(a, mixProfiles[2, ], b),
                                 weights = c(3, 0, 1), hMax = 3, nRep = 300)
  expect_identical(zero$paths, weighted$paths)
})

test_that("the alias table gives every profile its weight", {
  for (w in list(c(1, 2, 5), c(0.1, 7, 0.2, 3, 3, 0.01), rep(1, 4), c(5, 1e-6))) {
    al <- dorvik:::.aliasTable(w)
    M <- length(w)
    got <- al$prob
    for (i in seq_len(M)) {
      j <- al$alias[i] + 1L
      got[j] <- got[j] + (1 - al$prob[i])
    }
    expect_equal(got / M, w / sum(w), tolerance = 1e-12)
    expect_true(all(al$prob >= 0 & al$prob <= 1 + 1e-12))
  }
})

test_that("oddsShift() multiplies the odds and renormalises", {
  s <- oddsShift(c(1, 1, 2))
  p <- c(.5, .3, .2)
  expect_equal(s(p), c(.5, .3, .4) / 1.2)
  # category 3's odds against the others double: .25 before, .5 after
  expect_equal(s(p)[3] / (1 - s(p)[3]), 2 * p[3] / (1 - p[3]))
  expect_identical(oddsShift(c(1, 1, 1))(p), p / sum(p))
  expect_error(oddsShift(c(1, 0, 1)), "'ratio' must be")
  expect_error(oddsShift(2), "'ratio' must be")
  # the bad odds ratio named by its entry
  bad <- list(list(c(1, 0, 1), "entry 2 is 0$"), list(c(1, 1, -2), "entry 3 is -2$"),
              list(c(NA, 1), "entry 1 is NA$"), list(c(1, Inf), "entry 2 is Inf$"))
  for (cs in bad) expect_error(oddsShift(cs[[1]]), cs[[2]])
  expect_error(s(c(.5, .5)), "2 categories for 3 odds ratios")
})

test_that("a bad case mix is refused before anything is simulated", {
  P <- mixProfiles
  cases <- list(
    list(quote(arlCurve(0.5, P, hMax = 3, weights = c(1, 2))), "'weights' must be 3 finite"),
    list(quote(arlCurve(0.5, P, hMax = 3, weights = c(1, -1, 2))), "'weights' must be"),
    list(quote(arlCurve(0.5, P, hMax = 3, weights = c(0, 0, 0))), "not all 0"),
    list(quote(arlCurve(0.5, c(.5, .5), hMax = 3, weights = 1)), "only to a matrix 'p0'"),
    list(quote(arlCurve(0.5, P, hMax = 3, n = 0)), "'n' must be a single whole number"),
    list(quote(arlCurve(0.5, P, p1 = c(.2, .3, .5), hMax = 3)), "'p1' must be, with a matrix 'p0'"),
    list(quote(arlCurve(0.5, P, p1 = P[1:2, ], hMax = 3)), "dimensions of 'p0' \\(3 x 3\\)"),
    list(quote(arlCurve(0.5, P, p1 = function(p) p[-1], hMax = 3)), "for row 1 of 'p0'"),
    list(quote(arlCurve(0.5, P, p1 = function(p) p * 2, hMax = 3)), "'p1' must have every row of the shifted profiles summing to 1"),
    list(quote(arlCurve(0.5, replace(P, 2, 0), hMax = 3)), "row 2, column 1 is 0"),
    list(quote(arlCurve(20, P, hMax = 3)), "'k' must be below 18\\.99"),
    list(quote(hSearch(0.5, P, arl0 = 50, n = 2.5)), "'n' must be a single whole number"),
    list(quote(arlCurve(40, P, hMax = 3, n = 2)), "'k' must be below 37\\.99.*a sample of n = 2"),
    list(quote(kSearch(P, p1 = oddsShift(c(1, 1, 2)), arl0 = 50, n = 2, kValues = c(1, 40))),
         "'kValues' must have every entry below 37\\.99"),
    list(quote(kSearch(P, arl0 = 50)), "'p1' is missing"),
    list(quote(kSearch(P, p1 = P, arl0 = 50, kValues = 0.5)), "no shift to detect"))
  for (cs in cases) {
    set.seed(1); before <- .Random.seed
    expect_error(eval(cs[[1]]), cs[[2]])
    expect_identical(.Random.seed, before)
  }
})

test_that("print() and summary() of a mix design say d, not the number of profiles", {
  set.seed(61)
  hs <- hSearch(k = 0.5, p0 = mixProfiles, weights = c(1, 2, 5), arl0 = 30,
                nRep = 300, progress = FALSE)
  expect_true(is.finite(hs$h))
  cv <- capture.output(print(hs$curve))
  expect_match(cv[1], "d = 3,")
  # and that p0 is a case mix, counting repeated rows once as distinct
  expect_true("p0: a case mix of 3 risk profiles (3 distinct)" %in% cv)
  twice <- arlCurve(0.5, mixProfiles[c(1, 1, 2), ], hMax = 1, nRep = 20)
  expect_true("p0: a case mix of 3 risk profiles (2 distinct)" %in%
                capture.output(print(twice)))
  expect_false(any(grepl("case mix", capture.output(print(
    arlCurve(0.5, mixProfiles[1, ], hMax = 1, nRep = 20))))))
  expect_s3_class(hs$p0, "dorvikMix")
  expect_match(capture.output(print(hs$p0))[1], "3 profiles of 3 categories")
  # summary() says so too, with the weighting, and a fixed p0's does not.
  sm <- capture.output(summary(hs))
  expect_identical(sm[2], "p0: a case mix of 3 risk profiles (3 distinct), weighted")
  set.seed(61)
  fixed <- hSearch(k = 0.5, p0 = mixProfiles[1, ], arl0 = 30, nRep = 300, progress = FALSE)
  expect_false(any(grepl("case mix", capture.output(summary(fixed)))))
})

test_that("catCusum(design = ) of a mix design takes k and h, the data bring their rows", {
  set.seed(71)
  hs <- hSearch(k = 0.5, p0 = mixProfiles, arl0 = 30, nRep = 300, progress = FALSE)
  rows <- mixProfiles[sample(3, 50, replace = TRUE), ]
  x <- vapply(seq_len(50), function(t) sample(3, 1, prob = rows[t, ]), 1L)
  fit <- catCusum(x, p0 = rows, design = hs)
  expect_identical(fit$statistic,
                   catCusum(x, p0 = rows, k = hs$k, h = hs$h)$statistic)
  expect_error(catCusum(x, design = hs), "give 'p0', a row of in-control")
  expect_error(catCusum(x, p0 = rows, k = 1, design = hs), "do not give 'k'")
})

# The engine's draws replayed in plain R, uniform for uniform: a run draws
# the profiles of its first two observations, then after each observation's
# category (R's rmultinom on the profile) the profile of the observation two
# later; a profile is floor(M u) + 1, and with weights it is kept when a
# second uniform is below the alias table's prob, else replaced by its alias.
# With n > 1 a time point's observation is a sample of n by rmultinom from
# its profile, judged against n times the profile. The chart's arithmetic
# in the engine's order. Each run is taken to its first statistic above h;
# its length is counted from tau, the runs that end before tau left out.
replayMix <- function(P0, P1, alias, k, h, nRep, tau, n = 1L) {
  M <- nrow(P0); d <- ncol(P0)
  profile <- function() {
    j <- floor(M * runif(1)) + 1
    if (!is.null(alias) && !(runif(1) < alias$prob[j])) j <- alias$alias[j] + 1
    j
  }
  rl <- integer(0)
  for (i in seq_len(nRep)) {
    E <- O <- numeric(d); y <- 0; m <- 0L
    ahead <- c(profile(), profile())
    repeat {
      j <- ahead[m %% 2L + 1L]
      g <- as.vector(rmultinom(1L, n, if (m < tau) P0[j, ] else P1[j, ]))
      ahead[m %% 2L + 1L] <- profile()
      p <- n * P0[j, ]
      Q <- 0
      for (c in seq_len(d)) {
        t <- ((O[c] - E[c]) + g[c]) - p[c]
        Q <- Q + (t * t) / (E[c] + p[c])
      }
      if (Q <= k) { E <- O <- numeric(d); y <- 0 } else {
        y <- Q - k; r <- y / Q; E <- (E + p) * r; O <- (g + O) * r
      }
      m <- m + 1L
      if (!(y <= h)) break
    }
    if (m >= tau) rl <- c(rl, m - tau)
  }
  rl
}

test_that("a mix design's runs are the plain-R replay of its draws, bit for bit", {
  # Rows of halves, quarters and eighths: they sum to 1 exactly, so that
  # R's rmultinom() draws from them as they stand. The shifted rows with a
  # zero skip a category, which their draws handle apart.
  P0 <- rbind(c(.5, .25, .125, .125), c(.25, .25, .25, .25),
              c(.125, .375, .25, .25), c(.625, .125, .125, .125))
  P1 <- rbind(c(0, .5, .25, .25), c(.125, .125, .25, .5),
              c(.125, .375, 0, .5), c(.25, .25, .25, .25))
  cases <- list(list(P1 = P0, w = NULL, tau = 0L, h = 4, n = 1L),
                list(P1 = P1, w = NULL, tau = 3L, h = 3.5, n = 1L),
                list(P1 = P1, w = c(4, 1, 2, 3), tau = 4L, h = 3, n = 1L),
                list(P1 = P0, w = NULL, tau = 0L, h = 6, n = 7L),
                list(P1 = P1, w = c(4, 1, 2, 3), tau = 2L, h = 5, n = 3L))
  for (cs in cases) {
    mix <- dorvik:::.caseMix(P0, cs$P1, cs$w)
    expect_equal(unname(mix$p0$profiles), P0)   # kept in order, none merged
    expect_equal(is.null(mix$p0$alias), is.null(cs$w))
    set.seed(71)
    cv <- arlCurve(k = 0.5, p0 = P0, p1 = cs$P1, tau = cs$tau, hMax = cs$h,
                   nRep = 250, weights = cs$w, n = cs$n)
    after <- .Random.seed
    set.seed(71)
    want <- replayMix(P0, cs$P1, mix$p0$alias, k = 0.5, h = cs$h, nRep = 250,
                      tau = cs$tau, n = cs$n)
    expect_identical(as.integer(runLengths(cv, cs$h)$lengths), want)
    expect_identical(after, .Random.seed)   # the same uniforms, no more
  }
})
