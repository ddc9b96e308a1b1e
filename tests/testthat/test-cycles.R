# The cycle estimator (sim-cycles.R, engine cycles.cpp): against a plain-R
# reading of it on the same draws, against whole runs within its standard
# error, and identical on any number of workers.

ns <- asNamespace("dorvik")

# Tiny cases: a rare category whose first observation jumps over several
# levels of the ladder, a case mix, samples of n, a law other than the
# chart's p0.
cyclesCases <- list(
  list(name = "rare category", k = 0.8, p0 = c(.6, .35, .05), law = NULL, n = 1,
       levels = c(2, 3, 4.5, 6, 9), top = 14),
  list(name = "law off p0", k = 0.5, p0 = c(.5, .3, .2), law = c(.45, .3, .25), n = 1,
       levels = c(1.5, 3, 5), top = 7),
  list(name = "samples of 3", k = 1, p0 = c(.5, .3, .2), law = NULL, n = 3,
       levels = c(2, 4, 6), top = 9),
  list(name = "case mix", k = 0.5, mix = rbind(c(.5, .3, .2), c(.7, .2, .1)), n = 1,
       levels = c(2, 4, 6), top = 8),
  list(name = "case mix, samples of 2", k = 1, mix = rbind(c(.5, .3, .2), c(.6, .3, .1)),
       n = 2, levels = c(2, 4), top = 6))

test_that("a replicate takes the draws of its plain-R reading and gives its numbers", {
  for (cs in cyclesCases) {
    grid <- sort(unique(c(0, cs$levels, cs$top, seq(0.25, cs$top, by = 0.7))))
    if (is.null(cs$mix)) {
      law <- if (is.null(cs$law)) cs$p0 else cs$law
      model <- ns$.cyclesModel(cs$k, cs$p0, law, cs$n)
      draw <- fixedDraw(cs$p0, law, cs$n)
      d <- length(cs$p0)
    } else {
      mix <- ns$.caseMix(cs$mix)$p0
      model <- ns$.cyclesModel(cs$k, mix, mix, cs$n)
      draw <- mixDraw(cs$mix, cs$mix, cs$n)
      d <- ncol(cs$mix)
    }
    set.seed(11)
    a <- ns$.cyclesRun(model, cs$levels, cs$top, grid, 40, 30, 1L)
    after <- .Random.seed
    set.seed(11)
    b <- plainCycles(cs$k, cs$levels, cs$top, grid, 40, 30, draw, d)
    expect_identical(a$L[, 1], b$L, info = cs$name)
    expect_identical(a$p[, 1], b$p, info = cs$name)
    expect_identical(a$passed[, 1], as.integer(b$passed), info = cs$name)
    expect_identical(a$steps, b$steps, info = cs$name)
    expect_identical(.Random.seed, after, info = cs$name)
    if (cs$name == "rare category") expect_gt(b$jumped, 0)
  }
})

test_that("the estimate agrees with whole runs within its standard error", {
  skip_on_cran()
  cases <- list(
    list(k = 0.5, p0 = c(.5, .3, .2), n = 1, h = 9),
    list(k = 1, p0 = c(.9, .06, .04), n = 1, h = 40),
    list(k = 1.5, p0 = rep(.25, 4), n = 4, h = 9),
    list(k = 0.5, p0 = rbind(c(.5, .3, .2), c(.4, .35, .25)), n = 1, h = 8))
  for (cs in cases) {
    p0 <- if (is.matrix(cs$p0)) ns$.caseMix(cs$p0)$p0 else cs$p0
    set.seed(21)
    e <- ns$.cyclesEstimate(cs$k, p0, p0, cs$n, hMax = cs$h, relSE = 0.02)
    set.seed(22)
    g <- getARL(h = cs$h, k = cs$k, p0 = cs$p0, n = cs$n, nRep = 4000)
    i <- length(e$h)
    z <- (e$ARL[i] - g$ARL) / sqrt(e$SE[i]^2 + g$SE^2)
    expect_lt(abs(z), 4)
    expect_true(e$ARL[i] > 20)
  }
})

test_that("a curve is non-decreasing in h and its points are its own estimates", {
  set.seed(3)
  e <- ns$.cyclesEstimate(0.5, c(.5, .3, .2), hMax = 12, relSE = 0.05, at = c(4.4, 10))
  expect_true(all(diff(e$ARL) >= -1e-9 * e$ARL[-1]))
  expect_true(all(c(4.4, 10) %in% e$h))
  expect_true(all(is.finite(e$SE) & e$SE >= 0))
  expect_true(all(e$SE[e$h > 3] > 0))
})

test_that("on a cluster the estimate is the same on 1 and 2 workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  one <- newCluster(1); on.exit(parallel::stopCluster(one), add = TRUE)
  two <- newCluster(2); on.exit(parallel::stopCluster(two), add = TRUE)
  run <- function(cl) {
    set.seed(8)
    e <- ns$.cyclesEstimate(0.5, c(.5, .3, .2), arl0 = 500, relSE = 0.03, cl = cl)
    list(e = e, seed = .Random.seed)
  }
  a <- run(one); b <- run(two)
  expect_identical(a$e[c("h", "ARL", "SE", "levels", "top", "reps", "nObs")],
                   b$e[c("h", "ARL", "SE", "levels", "top", "reps", "nObs")])
  expect_identical(a$seed, b$seed)
  expect_gt(a$e$reps, ns$.cyclesBlock)
})
