# delayProfile(): CED(tau) = E(T - tau | T > tau) from one set of in-control
# runs continued under p1 from every change point, and the steady state.

# A plain-R reading of the delay runs in their documented order of draws:
# run after run, the in-control observations up to the last change point
# (or the signal), then one post-change stream read by every change point's
# continuation from its start. Dyadic p, so that rmultinom(1, 1, p) draws
# as the library does.
replayDelay <- function(h, k, p0, p1, tau, nRep, maxRL = 25001L) {
  d <- length(p0)
  step <- function(s, g) plainStep(s, g, p0, k)
  D <- matrix(NA_integer_, nRep, length(tau))
  signal <- rep(NA_integer_, nRep)
  capped <- integer(length(tau))
  for (i in seq_len(nRep)) {
    s <- list(E = numeric(d), O = numeric(d), y = 0)
    m <- 0L; kept <- list()
    repeat {
      while (length(kept) < length(tau) && tau[length(kept) + 1L] == m) kept[[length(kept) + 1L]] <- s
      if (length(kept) == length(tau)) break
      s <- step(s, as.vector(rmultinom(1, 1, p0)))
      m <- m + 1L
      if (!isTRUE(s$y <= h)) { signal[i] <- m; break }
    }
    stream <- list()
    for (j in seq_along(kept)) {
      s <- kept[[j]]; t <- tau[j]; pos <- 0L
      repeat {
        if (pos == length(stream)) stream[[pos + 1L]] <- as.vector(rmultinom(1, 1, p1))
        pos <- pos + 1L
        s <- step(s, stream[[pos]])
        t <- t + 1L
        if (!isTRUE(s$y <= h)) break
        if (t >= maxRL) { capped[j] <- capped[j] + 1L; break }
      }
      D[i, j] <- t - tau[j]
    }
  }
  list(delay = D, signal = signal, capped = capped)
}

test_that("the runs follow the documented order of draws, bit for bit", {
  p0 <- c(0.5, 0.25, 0.125, 0.125)
  p1 <- c(0.25, 0.25, 0.25, 0.25)
  for (tau in list(c(0L, 3L, 8L, 20L), c(0L, 3L, 8L))) {
    maxRL <- if (length(tau) == 4L) 25001L else 12L
    set.seed(23)
    res <- suppressWarnings(delayProfile(2.2, 0.3, p0, p1, tau = tau, nRep = 60,
                                         maxRL = maxRL))
    after <- .Random.seed
    set.seed(23)
    ref <- replayDelay(2.2, 0.3, p0, p1, tau, 60, maxRL)
    expect_identical(res$delays, ref$delay)
    expect_identical(res$signal, ref$signal)
    expect_identical(after, .Random.seed)
    expect_identical(res$profile$capped, ref$capped)
  }
  # Some runs die before each change point, and some continuations were
  # capped by the short maxRL: the case tests both paths.
  expect_true(all(res$profile$alive[-1L] < 60L))
  expect_gt(sum(res$profile$capped), 0L)
})

test_that("CED(tau) agrees with independent getARL() runs alive after tau", {
  cases <- list(
    list(h = 6.2, k = 0.5, p0 = rep(0.25, 4), p1 = c(0.4, 0.2, 0.2, 0.2)),
    list(h = 9.3, k = 1, p0 = c(0.5, 0.3, 0.1, 0.05, 0.05),
         p1 = c(0.4, 0.3, 0.1, 0.1, 0.1)))
  tau <- c(5L, 20L, 60L)
  for (cs in cases) {
    set.seed(2301)
    pr <- delayProfile(cs$h, cs$k, cs$p0, cs$p1, tau = c(0L, tau), nRep = 6000)
    for (j in seq_along(tau)) {
      g <- getARL(cs$h, cs$k, cs$p0, cs$p1, nRep = 6000, tau = tau[j])
      x <- g$runLengths[g$runLengths > 0]     # a signal at tau counts 0 there
      row <- pr$profile[pr$profile$tau == tau[j], ]
      z <- (row$CED - mean(x)) / sqrt(row$SE^2 + var(x) / length(x))
      expect_lt(abs(z), 4)
      # getARL()'s convention from the same runs, against getARL() itself.
      zA <- (row$ARL - g$ARL) / sqrt(row$SEARL^2 + g$SE^2)
      expect_lt(abs(zA), 4)
    }
    # The two conventions differ by the runs that signal at tau.
    p <- pr$profile
    expect_equal(p$ARL, p$CED * p$alive / (p$alive + p$atTau))
    expect_equal(p$survival, p$alive / 6000)
    expect_identical(p$alive, as.integer(colSums(!is.na(pr$delays))))
    expect_true(all(pr$delays >= 1L, na.rm = TRUE))
  }
})

test_that("the steady-state delay agrees with CED at a change point far out", {
  # In-control ARLs of about 1000 and 700, so that many runs live past 400.
  cases <- list(
    list(h = 11.07, k = 0.5, p0 = rep(0.25, 4), p1 = c(0.4, 0.2, 0.2, 0.2)),
    list(h = 30, k = 1, p0 = c(0.5, 0.3, 0.1, 0.05, 0.05),
         p1 = c(0.4, 0.3, 0.1, 0.1, 0.1)))
  for (cs in cases) {
    set.seed(2302)
    pr <- delayProfile(cs$h, cs$k, cs$p0, cs$p1, tau = c(0, 20, 40, 60), nRep = 8000)
    far <- delayProfile(cs$h, cs$k, cs$p0, cs$p1, tau = 400, nRep = 20000)
    s <- pr$steady
    expect_true(s$settled)
    expect_identical(s$tau, 60L)
    expect_identical(c(s$delay, s$SE), c(pr$profile$CED[4], pr$profile$SE[4]))
    expect_gt(far$profile$alive, 2000L)
    z <- (s$delay - far$profile$CED) / sqrt(s$SE^2 + far$profile$SE^2)
    expect_lt(abs(z), 4)
    # One change point: its CED, without a test of settling.
    expect_identical(far$steady$delay, far$profile$CED)
    expect_true(is.na(far$steady$settled))
  }
})

test_that("common random numbers make neighbouring differences precise", {
  set.seed(2303)
  pr <- delayProfile(7, 0.5, rep(0.25, 4), c(0.4, 0.2, 0.2, 0.2),
                     tau = c(0, 5, 10, 20), nRep = 5000)
  s <- summary(pr)$table
  # The paired SE of each step, against that of independent runs.
  expect_true(all(s$stepSE[-1L] < 0.8 * s$indepSE[-1L]))
  # The influence SE of a difference: CED(tau_j) - CED(tau_l) by resampling
  # whole runs agrees with it.
  D <- pr$delays
  boot <- replicate(300, {
    i <- sample.int(nrow(D), replace = TRUE)
    colMeans(D[i, c(2L, 4L)], na.rm = TRUE) %*% c(1, -1)
  })
  expect_equal(dorvik:::.delayDiffSE(D, pr$profile$CED, 4L)[2L], sd(boot),
               tolerance = 0.25)
})

test_that("a profile still moving at its last change point is flagged", {
  set.seed(2304)
  # From rest the chart is slow to its first signal; CED(1) is not CED(0).
  expect_warning(pr <- delayProfile(7, 0.5, rep(0.25, 4), c(0.7, 0.1, 0.1, 0.1),
                                    tau = c(0, 1), nRep = 20000),
                 "has not settled")
  expect_false(pr$steady$settled)
  expect_identical(pr$steady$from, 1L)
  expect_gt(abs(pr$steady$diff[1]), 2 * pr$steady$diffSE[1])
})

test_that("results keep p0's category names, and the same seed gives the same profile", {
  p0 <- c(low = 0.25, mid = 0.5, high = 0.25)
  p1 <- c(high = 0.4, low = 0.2, mid = 0.4)     # named: put in p0's order
  set.seed(9); a <- delayProfile(6, 0.3, p0, p1, tau = 10, nRep = 300)
  set.seed(9); b <- delayProfile(6, 0.3, p0, p1, tau = 10, nRep = 300)
  expect_identical(a, b)
  # Change points in any order are the same profile, in ascending order.
  set.seed(9); u <- suppressWarnings(delayProfile(6, 0.3, p0, p1, tau = c(10, 0), nRep = 300))
  set.seed(9); v <- suppressWarnings(delayProfile(6, 0.3, p0, p1, tau = c(0, 10), nRep = 300))
  expect_identical(u, v)
  expect_identical(u$profile$tau, c(0L, 10L))
  expect_identical(names(a$p0), c("low", "mid", "high"))
  expect_identical(a$p1, c(low = 0.2, mid = 0.4, high = 0.4))
  # A sample of n per time point is the grouped chart: fewer time points.
  set.seed(9); g <- delayProfile(6, 0.3, p0, p1, tau = 10, nRep = 300, n = 5)
  expect_lt(g$profile$CED[1], a$profile$CED[1])
  expect_identical(g$n, 5L)
})

test_that("print, summary, plot and as.data.frame show the profile", {
  set.seed(5)
  pr <- delayProfile(7, 0.5, rep(0.25, 4), c(0.4, 0.2, 0.2, 0.2),
                     tau = c(0, 10, 30), nRep = 500)
  out <- capture.output(print(pr))
  expect_match(out[1], "delay profile: h = 7, k = 0.5, d = 4, 3 change points")
  expect_true(any(grepl("Steady-state delay", out)))
  so <- capture.output(print(summary(pr)))
  expect_true(any(grepl("stepSE", so)))
  expect_true(any(grepl("Rule: settled", so)))
  df <- as.data.frame(pr)
  expect_s3_class(df, "data.frame")
  expect_identical(df$tau, c(0L, 10L, 30L))
  expect_true(all(c("CED", "SE", "lower", "upper", "ARL", "SEARL", "survival") %in% names(df)))
  expect_equal(df$upper - df$CED, qnorm(0.975) * df$SE)
  f <- tempfile(fileext = ".pdf")
  grDevices::pdf(f)
  expect_identical(plot(pr), pr)
  grDevices::dev.off()
  unlink(f)
})

test_that("arguments are checked before any draw", {
  p0 <- rep(0.25, 4); p1 <- c(0.4, 0.2, 0.2, 0.2)
  bad <- list(
    list(args = list(h = -1), msg = "'h'"),
    list(args = list(k = 4), msg = "'k' must be below"),
    list(args = list(p1 = c(0.5, 0.5)), msg = "'p1'"),
    list(args = list(tau = c(0, 5, 5)), msg = "repeat a change point"),
    list(args = list(tau = -1), msg = "'tau'"),
    list(args = list(tau = c(0, 30), maxRL = 30), msg = "'tau\\[2\\]'"),
    list(args = list(tau = numeric(0)), msg = "non-empty"),
    list(args = list(nRep = 0), msg = "'nRep'"),
    list(args = list(n = 0.5), msg = "'n'"),
    list(args = list(steadyTol = -0.1), msg = "'steadyTol'"),
    list(args = list(maxRL = 1), msg = "'maxRL'"))
  base <- list(h = 5.5, k = 0.5, p0 = p0, p1 = p1)
  set.seed(1); before <- .Random.seed
  for (b in bad) {
    args <- utils::modifyList(base, b$args)
    expect_error(do.call(delayProfile, args), b$msg)
    expect_identical(.Random.seed, before)
  }
  expect_error(delayProfile(5.5, 0.5, p0), "'p1' is missing")
})

test_that("an error or interrupt inside the runs stores the generator state", {
  p0 <- c(0.5, 0.5)
  set.seed(99)
  # Five draws from p0 up to tau, then p1 is refused by the draw.
  expect_error(ns$.delayRuns(1e9, 0.5, p0, c(0.5, 0.75), 5L, 1L),
               "probability sum should be 1")
  after <- .Random.seed
  set.seed(99)
  for (i in 1:5) rmultinom(1, 1, p0)
  expect_identical(after, .Random.seed)
  # An interrupt (a time limit) in a long call: the state stored is where
  # the draws stopped, and the next call draws on from there.
  skip_on_cran()
  set.seed(5)
  start <- .Random.seed
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  expect_error({
    setTimeLimit(elapsed = 0.2, transient = TRUE)
    ns$.delayRuns(1e9, 0.01, p0, p0, 0L, 4000L)     # 1e8 draws: long past the limit
  }, "time limit")
  setTimeLimit(cpu = Inf, elapsed = Inf)
  expect_false(identical(.Random.seed, start))
  stopped <- .Random.seed
  a <- ns$.delayRuns(3, 0.5, p0, p0, c(0L, 4L), 50L)
  assign(".Random.seed", stopped, envir = globalenv())
  b <- ns$.delayRuns(3, 0.5, p0, p0, c(0L, 4L), 50L)
  expect_identical(a, b)
})

test_that("on a cluster the runs go in chunks on streams of their own, for any number of workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  p0 <- rep(0.25, 4); p1 <- c(0.4, 0.2, 0.2, 0.2)
  tau <- c(0L, 10L, 30L)
  results <- list()
  for (n in 1:2) {
    cl <- parallel::makeCluster(n)
    parallel::clusterCall(cl, setPaths, .libPaths())
    set.seed(71)
    results[[n]] <- suppressWarnings(delayProfile(7, 0.5, p0, p1, tau = tau, nRep = 2500,
                                                  cl = cl))
    after <- .Random.seed
    parallel::stopCluster(cl)
  }
  expect_identical(results[[1]], results[[2]])
  # Chunks of 1000, 1000 and 500 runs, chunk i on the i-th stream made from
  # the generator at the call; the caller's generator moves by runif(6).
  set.seed(71)
  seeds <- ns$.chunkSeeds(3L)
  expect_identical(after, .Random.seed)
  parts <- lapply(1:3, function(i) {
    ns$.onStream(seeds[[i]], ns$.delayRuns(7, 0.5, p0, p1, tau, c(1000L, 1000L, 500L)[i]))
  })
  expect_identical(results[[1]]$delays, do.call(rbind, lapply(parts, `[[`, "delay")))
  expect_identical(results[[1]]$signal, unlist(lapply(parts, `[[`, "signal")))
  expect_identical(results[[1]]$nObs, sum(vapply(parts, `[[`, 0, "draws")))
})
