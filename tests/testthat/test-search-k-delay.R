# kSearch(delay = "steady"): the allowance chosen on the steady-state delay
# of each allowance's delay profile at its h.

p0 <- rep(0.25, 4)
p1 <- c(0.45, 0.2, 0.2, 0.15)

test_that("each allowance is hSearch() then a delay profile at its h, from one state", {
  kValues <- c(0.9, 0.2)
  tau <- c(0L, 10L, 25L)
  set.seed(231)
  res <- suppressWarnings(kSearch(p0, p1, arl0 = 60, kValues = kValues, nRep = 300,
                                  tau = tau, progress = FALSE, delay = "steady"))
  expect_identical(res$delay, "steady")
  expect_identical(res$tau, tau)
  for (i in 1:2) {
    k <- res$history$k[i]
    set.seed(231)
    hs <- quietH(k, p0, arl0 = 60, nRep = 300)
    expect_identical(res$history$h[i], hs$h)
    pr <- suppressWarnings(delayProfile(hs$h, k, p0, p1, tau = tau, nRep = 300))
    expect_identical(c(res$history$arl1[i], res$history$SE1[i]),
                     c(pr$steady$delay, pr$steady$SE))
    expect_identical(res$history$settled[i], pr$steady$settled)
  }
  expect_identical(res$k, res$history$k[which.min(res$history$arl1)])
  # The pick's values from fresh runs: the second fresh stream carries its
  # delay profile.
  fresh <- ns$.chunkSeeds(2L)
  after <- .Random.seed
  assign(".Random.seed", fresh[[1]], envir = globalenv())
  hs <- quietH(res$k, p0, arl0 = 60, nRep = 300)
  assign(".Random.seed", fresh[[2]], envir = globalenv())
  pr <- suppressWarnings(delayProfile(hs$h, res$k, p0, p1, tau = tau, nRep = 300))
  assign(".Random.seed", after, envir = globalenv())
  expect_true(res$fresh)
  expect_identical(c(res$h, res$arl1, res$SE1), c(hs$h, pr$steady$delay, pr$steady$SE))
  out <- capture.output(print(summary(res)))
  expect_match(out[1], "steady-state delay over tau = 0, 10, 25")
  expect_true(any(grepl("settled", out)))
})

test_that("without change points the profile runs to half the target", {
  set.seed(232)
  res <- suppressWarnings(kSearch(p0, p1, arl0 = 80, kValues = c(0.2, 0.5), nRep = 200,
                                  progress = FALSE, delay = "steady"))
  expect_identical(res$tau, c(0L, 8L, 20L, 40L))
  # "zero" is the default and leaves the search as it was.
  set.seed(232)
  a <- suppressWarnings(kSearch(p0, p1, arl0 = 80, kValues = c(0.2, 0.5), nRep = 200,
                                progress = FALSE))
  set.seed(232)
  b <- suppressWarnings(kSearch(p0, p1, arl0 = 80, kValues = c(0.2, 0.5), nRep = 200,
                                progress = FALSE, delay = "zero"))
  expect_identical(a, b)
  expect_null(a$history$settled)
  expect_identical(a$tau, 0L)
  # The steady-state delay and the zero-state arl1 are different quantities.
  expect_false(isTRUE(all.equal(a$history$arl1, res$history$arl1)))
})

test_that("the steady-state delay is checked for before any draw", {
  set.seed(1); before <- .Random.seed
  cases <- list(
    list(args = list(delay = "late"), msg = "'delay' must be \"zero\" or \"steady\""),
    list(args = list(delay = c("zero", "steady")), msg = "'delay' must be"),
    list(args = list(delay = "steady", tau = c(0, 5, 5)), msg = "repeat a change point"),
    list(args = list(delay = "steady", tau = 60, maxRL = 60), msg = "'tau'"),
    list(args = list(delay = "steady", cl = "not a cluster"), msg = "'cl' must be a cluster"),
    list(args = list(delay = "zero", tau = c(0, 5)), msg = "'tau'"))
  for (cs in cases) {
    expect_error(do.call(kSearch, c(list(p0 = p0, p1 = p1, arl0 = 50, nRep = 100,
                                         progress = FALSE), cs$args)), cs$msg)
    expect_identical(.Random.seed, before)
  }
})

test_that("on a cluster every allowance's profile runs on the common out-of-control streams", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  cl <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterCall(cl, setPaths, .libPaths())
  tau <- c(0L, 10L, 25L)
  set.seed(233)
  res <- suppressWarnings(kSearch(p0, p1, arl0 = 60, kValues = c(0.2, 0.9), nRep = 1500,
                                  tau = tau, progress = FALSE, delay = "steady", cl = cl))
  # Two chunks; the second set of chunk streams is the out-of-control one.
  set.seed(233)
  seeds <- ns$.chunkSeeds(8L)
  for (i in 1:2) {
    sim <- ns$.delays(cl, res$history$h[i], res$history$k[i], p0, p1, tau, 1500L,
                      seeds = seeds[3:4])
    s <- ns$.delayEstimates(sim, tau)$steady
    expect_identical(c(res$history$arl1[i], res$history$SE1[i]), c(s$delay, s$SE))
  }
})
