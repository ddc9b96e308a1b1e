# delayProfile() on a case mix of risk profiles: every time point draws a
# profile, then its observation from that profile, judged against the
# profile's row of p0, in the order of the engine's run sets; and
# kSearch(delay = "steady") on a case mix.

# A plain-R reading of the delay runs on a case mix (rows of P0 and P1, the
# alias table prob/alias with 0-based aliases or NULL for equal weights):
# run after run, the in-control observations up to the last change point
# (or the signal), then one post-change stream read by every change point's
# continuation from its start. Each of the two sequences draws its profiles
# two time points ahead: at its first time point the profiles of the first
# two, then after each observation the profile of the one two later. A
# profile is floor(M u) for a uniform u, then, with an alias table, kept
# when a second uniform is below prob, else its alias. Dyadic rows, so that
# rmultinom(1, 1, p) draws as the library does.
replayMixDelay <- function(h, k, P0, P1, tau, nRep, maxRL = 25001L,
                           prob = NULL, alias = NULL) {
  M <- nrow(P0); d <- ncol(P0)
  profile <- function() {
    j <- floor(M * runif(1))
    if (j >= M) j <- M - 1
    if (!is.null(prob) && !(runif(1) < prob[j + 1])) j <- alias[j + 1]
    j + 1
  }
  # A sequence's observation at time t (0-based) from rows P; q its profiles ahead.
  observe <- function(q, t, P) {
    if (M == 1L) return(list(q = q, j = 1L, g = as.vector(rmultinom(1, 1, P[1, ]))))
    if (t == 0L) for (a in 1:2) q[a] <- profile()
    j <- q[t %% 2 + 1]
    g <- as.vector(rmultinom(1, 1, P[j, ]))
    q[t %% 2 + 1] <- profile()
    list(q = q, j = j, g = g)
  }
  step <- function(s, g, p) plainStep(s, g, p, k)
  D <- matrix(NA_integer_, nRep, length(tau))
  signal <- rep(NA_integer_, nRep)
  capped <- integer(length(tau))
  for (i in seq_len(nRep)) {
    s <- list(E = numeric(d), O = numeric(d), y = 0)
    m <- 0L; kept <- list(); q <- integer(2)
    repeat {
      while (length(kept) < length(tau) && tau[length(kept) + 1L] == m) kept[[length(kept) + 1L]] <- s
      if (length(kept) == length(tau)) break
      o <- observe(q, m, P0); q <- o$q
      s <- step(s, o$g, P0[o$j, ])
      m <- m + 1L
      if (!isTRUE(s$y <= h)) { signal[i] <- m; break }
    }
    stream <- list(); sq <- integer(2)
    for (j in seq_along(kept)) {
      s <- kept[[j]]; t <- tau[j]; pos <- 0L
      repeat {
        if (pos == length(stream)) {
          o <- observe(sq, pos, P1); sq <- o$q
          stream[[pos + 1L]] <- o
        }
        pos <- pos + 1L
        s <- step(s, stream[[pos]]$g, P0[stream[[pos]]$j, ])
        t <- t + 1L
        if (!isTRUE(s$y <= h)) break
        if (t >= maxRL) { capped[j] <- capped[j] + 1L; break }
      }
      D[i, j] <- t - tau[j]
    }
  }
  list(delay = D, signal = signal, capped = capped)
}

mixP0 <- rbind(c(0.5, 0.25, 0.125, 0.125), c(0.25, 0.5, 0.125, 0.125),
               c(0.25, 0.25, 0.25, 0.25))
mixP1 <- rbind(c(0.25, 0.25, 0.25, 0.25), c(0.125, 0.5, 0.25, 0.125),
               c(0.125, 0.125, 0.25, 0.5))

test_that("the runs on a case mix follow the documented order of draws, bit for bit", {
  alive <- capped <- integer(0)
  for (w in list(NULL, c(1, 2, 5))) {
    for (tau in list(c(0L, 3L, 8L, 20L), c(0L, 3L, 8L))) {
      # The short cap with a higher limit: continuations that reach it.
      maxRL <- if (length(tau) == 4L) 25001L else 12L
      h <- if (length(tau) == 4L) 2.2 else 3
      set.seed(24)
      res <- suppressWarnings(delayProfile(h, 0.3, mixP0, mixP1, tau = tau, nRep = 60,
                                           maxRL = maxRL, weights = w))
      after <- .Random.seed
      expect_identical(is.null(res$p0$alias), is.null(w))
      set.seed(24)
      ref <- replayMixDelay(h, 0.3, res$p0$profiles, res$p1$profiles, tau, 60, maxRL,
                            prob = res$p0$alias$prob, alias = res$p0$alias$alias)
      expect_identical(res$delays, ref$delay)
      expect_identical(res$signal, ref$signal)
      expect_identical(after, .Random.seed)
      expect_identical(res$profile$capped, ref$capped)
      alive <- c(alive, res$profile$alive[-1L])
      capped <- c(capped, res$profile$capped)
    }
  }
  # Some runs die before each change point, and some continuations were
  # capped by the short maxRL: the cases test both paths.
  expect_true(all(alive < 60L))
  expect_gt(sum(capped), 0L)
})

test_that("from a change point at 0 the delays are getARL()'s run lengths on the mix", {
  # The run sets draw a mix in the same order: at tau = 0 the post-change
  # stream of a run is that run, draw for draw.
  sh <- oddsShift(c(1, 1, 2, 3))
  for (w in list(NULL, c(3, 1, 1))) {
    set.seed(25)
    pr <- delayProfile(5, 0.3, mixP0, sh, tau = 0, nRep = 400, weights = w)
    after <- .Random.seed
    set.seed(25)
    g <- getARL(5, 0.3, mixP0, sh, nRep = 400, weights = w)
    expect_identical(as.double(pr$delays[, 1L]), as.double(g$runLengths))
    expect_identical(after, .Random.seed)
    expect_identical(pr$profile$CED, g$ARL)
  }
})

test_that("a category of p1 at 0 and samples of n on a mix draw as the replay and the run sets", {
  # A zero in a shifted profile leaves a plan that the mix's records do not
  # hold (drawn by its own plan); samples of n draw through rmultinom.
  P1z <- rbind(c(0.5, 0, 0.25, 0.25), c(0.25, 0.5, 0, 0.25), c(0.25, 0.25, 0.25, 0.25))
  tau <- c(0L, 4L, 9L)
  for (w in list(NULL, c(1, 2, 5))) {
    set.seed(31)
    res <- suppressWarnings(delayProfile(2.5, 0.3, mixP0, P1z, tau = tau, nRep = 80,
                                         weights = w))
    after <- .Random.seed
    set.seed(31)
    ref <- replayMixDelay(2.5, 0.3, res$p0$profiles, res$p1$profiles, tau, 80,
                          prob = res$p0$alias$prob, alias = res$p0$alias$alias)
    expect_identical(res$delays, ref$delay)
    expect_identical(res$signal, ref$signal)
    expect_identical(after, .Random.seed)
  }
  # From a change point at 0 a run's post-change stream is that run: with
  # samples of 3 the delays are the run sets' run lengths, draw for draw.
  for (w in list(NULL, c(3, 1, 1))) {
    for (p1 in list(P1z, oddsShift(c(1, 1, 2, 3)))) {
      set.seed(32)
      pr <- delayProfile(9, 0.3, mixP0, p1, tau = 0, nRep = 300, n = 3, weights = w)
      after <- .Random.seed
      set.seed(32)
      g <- getARL(9, 0.3, mixP0, p1, nRep = 300, n = 3, weights = w)
      expect_identical(as.double(pr$delays[, 1L]), as.double(g$runLengths))
      expect_identical(after, .Random.seed)
    }
  }
})

test_that("CED(tau) on a case mix agrees with independent getARL() runs alive after tau", {
  P0 <- rbind(c(0.6, 0.3, 0.1), c(0.4, 0.4, 0.2), c(0.2, 0.5, 0.3), c(0.7, 0.2, 0.1))
  w <- c(4, 2, 1, 3)
  sh <- oddsShift(c(1, 1.5, 2.5))
  tau <- c(5L, 20L, 60L)
  set.seed(2311)
  pr <- delayProfile(7.5, 0.4, P0, sh, tau = c(0L, tau), nRep = 6000, weights = w)
  expect_gt(min(pr$profile$alive), 1500L)
  for (j in seq_along(tau)) {
    g <- getARL(7.5, 0.4, P0, sh, nRep = 6000, tau = tau[j], weights = w)
    x <- g$runLengths[g$runLengths > 0]     # a signal at tau counts 0 there
    row <- pr$profile[pr$profile$tau == tau[j], ]
    z <- (row$CED - mean(x)) / sqrt(row$SE^2 + var(x) / length(x))
    expect_lt(abs(z), 4)
    zA <- (row$ARL - g$ARL) / sqrt(row$SEARL^2 + g$SE^2)
    expect_lt(abs(zA), 4)
  }
})

test_that("a mix of one repeated profile is the fixed-p0 profile, bit for bit", {
  tau <- c(0L, 5L, 20L)
  for (n in c(1L, 3L)) {
    set.seed(26)
    mix <- suppressWarnings(delayProfile(4 * n, 0.3, mixP0[c(2, 2, 2), ],
                                         mixP1[c(2, 2, 2), ], tau = tau, nRep = 500,
                                         n = n, weights = c(1, 4, 2)))
    afterMix <- .Random.seed
    set.seed(26)
    fixed <- suppressWarnings(delayProfile(4 * n, 0.3, mixP0[2, ], mixP1[2, ], tau = tau,
                                           nRep = 500, n = n))
    expect_identical(afterMix, .Random.seed)
    expect_identical(nrow(mix$p0$profiles), 1L)
    expect_identical(mix[c("profile", "steady", "delays", "signal", "nObs")],
                     fixed[c("profile", "steady", "delays", "signal", "nObs")])
  }
})

test_that("a named mix keeps its categories; samples of n and the arguments are checked", {
  P0 <- mixP0
  colnames(P0) <- c("a", "b", "c", "d")
  set.seed(27)
  pr <- suppressWarnings(delayProfile(5, 0.3, P0, oddsShift(c(d = 2, c = 2, b = 1, a = 1)),
                                      tau = c(0, 10), nRep = 300))
  expect_identical(colnames(pr$p0$profiles), c("a", "b", "c", "d"))
  expect_identical(colnames(pr$p1$profiles), c("a", "b", "c", "d"))
  set.seed(27)
  same <- suppressWarnings(delayProfile(5, 0.3, P0, oddsShift(c(1, 1, 2, 2)), tau = c(0, 10),
                                        nRep = 300))
  expect_identical(same$delays, pr$delays)
  out <- capture.output(print(pr))
  expect_match(out[1], "d = 4, 2 change points")
  expect_match(out, "p0: a case mix of 3 risk profiles", all = FALSE)
  expect_match(capture.output(print(summary(pr))), "case mix", all = FALSE)
  # Samples of 3 per time point: the grouped chart on each profile's rows.
  set.seed(27)
  g <- suppressWarnings(delayProfile(5, 0.3, P0, oddsShift(c(1, 1, 2, 2)), tau = c(0, 10),
                                     nRep = 300, n = 3))
  expect_lt(g$profile$CED[1], pr$profile$CED[1])
  bad <- list(
    list(list(p0 = mixP0[1, ], weights = 1), "'weights' apply only to a matrix 'p0'"),
    list(list(weights = c(1, 2)), "'weights' must be 3 finite weights"),
    list(list(p1 = mixP1[1:2, ]), "'p1' must have the dimensions of 'p0'"),
    list(list(p1 = function(p) p[-1]), "'p1' must return a vector of 4 probabilities"),
    list(list(k = 10), "'k'"),
    list(list(p0 = schedule(mixP0, n = c(1L, 1L, 1L))), "does not take a schedule"),
    list(list(tau = c(0, 0)), "repeat a change point"))
  base <- list(h = 5, k = 0.3, p0 = mixP0, p1 = mixP1, nRep = 100)
  set.seed(1); before <- .Random.seed
  for (b in bad) {
    expect_error(do.call(delayProfile, utils::modifyList(base, b[[1]])), b[[2]],
                 info = b[[2]])
    expect_identical(.Random.seed, before)
  }
})

test_that("kSearch(delay = \"steady\") on a case mix: each allowance's profile at its h", {
  sh <- oddsShift(c(1, 1, 2, 2))
  tau <- c(0L, 10L, 25L)
  set.seed(234)
  res <- suppressWarnings(kSearch(mixP0, sh, arl0 = 60, kValues = c(0.1, 0.4), nRep = 300,
                                  tau = tau, progress = FALSE, delay = "steady"))
  expect_identical(res$delay, "steady")
  for (i in 1:2) {
    k <- res$history$k[i]
    set.seed(234)
    hs <- suppressWarnings(quietH(k, mixP0, arl0 = 60, nRep = 300))
    expect_identical(res$history$h[i], hs$h)
    pr <- suppressWarnings(delayProfile(hs$h, k, mixP0, sh, tau = tau, nRep = 300))
    expect_identical(c(res$history$arl1[i], res$history$SE1[i]),
                     c(pr$steady$delay, pr$steady$SE))
    expect_identical(res$history$settled[i], pr$steady$settled)
  }
  # From a risk model too: its allowances' limits, then the profile on the
  # fit's case mix shifted by p1.
  rc <- riskCase(M = 4)
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  shift <- oddsShift(c(1, 2))
  set.seed(235)
  rm <- suppressWarnings(kSearch(p1 = shift, model = model, arl0 = 30, kValues = c(0.1, 0.3),
                                 nRep = 300, nBoot = 50, nRepBoot = 100, tau = c(0, 5, 15),
                                 delay = "steady", progress = FALSE))
  P <- rc$predict(rc$fit(rc$ref), rc$cases)
  set.seed(235)
  one <- suppressWarnings(hSearch(0.1, arl0 = 30, model = model, nRep = 300, nBoot = 50,
                                  nRepBoot = 100, progress = FALSE))
  pr <- suppressWarnings(delayProfile(one$h, 0.1, P, shift, tau = c(0, 5, 15), nRep = 300))
  expect_identical(c(rm$history$h[1], rm$history$arl1[1], rm$history$SE1[1]),
                   c(one$h, pr$steady$delay, pr$steady$SE))
})

test_that("on a cluster the mix's delay runs are the same for 1 and 2 workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  sh <- oddsShift(c(1, 1, 2, 2))
  w <- c(2, 1, 1)
  tau <- c(0L, 10L, 30L)
  results <- list()
  for (n in 1:2) {
    cl <- parallel::makeCluster(n)
    parallel::clusterCall(cl, setPaths, .libPaths())
    set.seed(72)
    results[[n]] <- suppressWarnings(delayProfile(6, 0.3, mixP0, sh, tau = tau, nRep = 2500,
                                                  weights = w, cl = cl))
    after <- .Random.seed
    parallel::stopCluster(cl)
  }
  expect_identical(results[[1]], results[[2]])
  # Chunks of 1000, 1000 and 500 runs, each on its stream, as serial calls.
  set.seed(72)
  seeds <- ns$.chunkSeeds(3L)
  expect_identical(after, .Random.seed)
  mix <- ns$.mixDesign(mixP0, sh, w, 1L)
  parts <- lapply(1:3, function(i) {
    ns$.onStream(seeds[[i]], ns$.delayRuns(6, 0.3, mix$p0, mix$p1, tau,
                                           c(1000L, 1000L, 500L)[i]))
  })
  expect_identical(results[[1]]$delays, do.call(rbind, lapply(parts, `[[`, "delay")))
  expect_identical(results[[1]]$signal, unlist(lapply(parts, `[[`, "signal")))
})

test_that("an error or interrupt in the mix's delay runs stores the generator state", {
  skip_on_cran()
  mix <- ns$.mixDesign(mixP0, mixP1, NULL, 1L)
  set.seed(6)
  start <- .Random.seed
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  expect_error({
    setTimeLimit(elapsed = 0.2, transient = TRUE)
    ns$.delayRuns(1e9, 0.01, mix$p0, mix$p0, 0L, 4000L)   # far past the limit
  }, "time limit")
  setTimeLimit(cpu = Inf, elapsed = Inf)
  expect_false(identical(.Random.seed, start))
  stopped <- .Random.seed
  a <- ns$.delayRuns(3, 0.3, mix$p0, mix$p1, c(0L, 4L), 50L)
  assign(".Random.seed", stopped, envir = globalenv())
  b <- ns$.delayRuns(3, 0.3, mix$p0, mix$p1, c(0L, 4L), 50L)
  expect_identical(a, b)
  # The replay from the stored state: the runs drawn on from where the
  # interrupted call stopped.
  assign(".Random.seed", stopped, envir = globalenv())
  ref <- replayMixDelay(3, 0.3, mix$p0$profiles, mix$p1$profiles, c(0L, 4L), 50L)
  expect_identical(a$delay, ref$delay)
})

test_that("print, summary and plot say over which case mix the profile is", {
  pdf(NULL)
  on.exit(dev.off())
  drawn <- new.env()
  # The title the method draws (the last call sets it).
  suppressMessages(trace("title", where = ns, print = FALSE, tracer = bquote(
    if (is.character(main) && any(nzchar(main))) assign("main", main, envir = .(drawn)))))
  on.exit(suppressMessages(untrace("title", where = ns)), add = TRUE)
  sh <- oddsShift(c(1, 1, 2, 2))
  # The rows of mixP0 are distinct; a repeated row is merged into one
  # profile of twice the weight, so that mix is drawn by weight too, which
  # it says is by the repeats, not by weights given.
  cases <- list(
    list(p0 = mixP0, w = NULL, says = "a case mix of 3 risk profiles (3 distinct), equally weighted"),
    list(p0 = mixP0, w = c(1, 2, 5), says = "a case mix of 3 risk profiles (3 distinct), weighted"),
    list(p0 = mixP0[c(1, 2, 3, 3), ], w = NULL,
         says = "a case mix of 4 risk profiles (3 distinct), weighted by their repeats"),
    list(p0 = mixP0[2, ], w = NULL, says = NULL))
  for (cs in cases) {
    set.seed(28)
    p1 <- if (is.matrix(cs$p0)) sh else sh(cs$p0)
    pr <- suppressWarnings(delayProfile(5, 0.3, cs$p0, p1, tau = c(0, 10), nRep = 200,
                                        weights = cs$w))
    out <- capture.output(print(pr))
    so <- capture.output(print(summary(pr)))
    assign("main", NULL, envir = drawn)
    expect_identical(plot(pr), pr)
    if (is.null(cs$says)) {
      expect_false(any(grepl("case mix", c(out, so, drawn$main))))
      expect_identical(drawn$main, "Delay profile: h = 5, k = 0.3")
      next
    }
    expect_identical(out[2], paste("p0:", cs$says), info = cs$says)
    expect_true(paste("p0:", cs$says) %in% so, info = cs$says)
    expect_identical(drawn$main, paste0("Delay profile: h = 5, k = 0.3\non ", cs$says),
                     info = cs$says)
    # A title given by the caller is drawn as given.
    plot(pr, main = "mine")
    expect_identical(drawn$main, "mine")
  }
})
