# getARL() and arlProfile() hand the case the getARL entry point covers (one
# observation per time point, the cap of 25001, a fixed p0) to it, and run
# every other case on the engine's run sets. The engine's batches give
# exactly the entry point's results where it covers the case, and leave the
# generator where it leaves it; grouped data, other caps and a case mix are
# read against arlCurve() on the same runs.

engineCases <- list(
  "in control"            = list(h = 6, k = 1, p0 = p0Equal(5), p1 = p0Equal(5),
                                 nRep = 300, tau = 0),
  "shift after tau = 25"  = list(h = 4.5, k = 0.5, p0 = c(.1, .2, .3, .4),
                                 p1 = c(.4, .3, .2, .1), nRep = 200, tau = 25),
  "p1 with a zero"        = list(h = 3, k = 0, p0 = c(.7, .3), p1 = c(1, 0),
                                 nRep = 150, tau = 5),
  "capped runs, tau = 50" = list(h = 15, k = 2, p0 = p0Equal(5), p1 = p0Equal(5),
                                 nRep = 20, tau = 50),
  # A run signals at its first observation of category 2 (m geometric):
  # it reaches tau = 20 with probability 0.75^19, about 0.004.
  "most runs discarded"   = list(h = 0.5, k = 1, p0 = c(.75, .25),
                                 p1 = c(.75, .25), nRep = 30, tau = 20),
  "one run"               = list(h = 5, k = 1, p0 = p0Equal(5), p1 = p0Equal(5),
                                 nRep = 1, tau = 3),
  # More runs than one batch holds (65536), a few of them discarded.
  "more runs than a batch" = list(h = 2, k = 0.5, p0 = c(.5, .5), p1 = c(.5, .5),
                                  nRep = 70000, tau = 1),
  # Runs that never signal, each capped: at d = 2 an interrupt check comes
  # every 500000 observations, inside the 20th and the 40th run, after
  # their change point.
  "capped across checks"  = list(h = 1e9, k = 0.5, p0 = c(.5, .5),
                                 p1 = c(.25, .75), nRep = 45, tau = 7),
  # Every run signals at observation 1, before tau = 2.
  "give-up, none stored"  = list(h = 0, k = 0, p0 = p0Equal(5), p1 = p0Equal(5),
                                 nRep = 10, tau = 2),
  # About 11 of the first 500001 runs reach tau = 37.
  "give-up, some stored"  = list(h = 0.5, k = 1, p0 = c(.75, .25),
                                 p1 = c(.75, .25), nRep = 100, tau = 37)
)

test_that("the estimate is the entry point's, the generator left where it leaves it", {
  for (name in names(engineCases)) {
    a <- engineCases[[name]]
    direct <- withSeed(2612, function() do.call(callGetARL, a))
    gaveUp <- identical(direct$value$SE, NA_real_)
    expect_identical(gaveUp, startsWith(name, "give-up"), label = name)
    if (name == "give-up, some stored") {
      expect_true(any(!is.na(direct$value$runLengths)), label = name)
    }
    if (name == "capped runs, tau = 50") {
      expect_gt(sum(direct$value$runLengths == 25001 - 50), 0)
    }
    if (name == "capped across checks") {
      expect_identical(direct$value$runLengths, rep(25001 - 7, 45))
    }
    # Batches of the entry point's runs only, and (the default) larger
    # batches with the generator put back where the estimate ended.
    for (rewind in c(FALSE, TRUE)) {
      label <- sprintf("%s, rewind = %s", name, rewind)
      sim <- withSeed(2612, function() {
        dorvik:::.arlRuns(a$h, a$k, a$p0, a$p1, as.integer(a$nRep),
                          as.integer(a$tau), rewind = rewind)
      })
      expect_identical(sim$value$gaveUp, gaveUp, label = label)
      expect_identical(sim$value$ARL, direct$value$ARL, label = label)
      expect_identical(sim$value$SE, direct$value$SE, label = label)
      expect_identical(sim$value$runLengths, direct$value$runLengths, label = label)
      expect_identical(sim$seed, direct$seed, label = label)
    }
    # getARL() itself: the same values, or the give-up's error, and the
    # same generator state either way.
    set.seed(2612)
    if (gaveUp) {
      expect_error(quietNearLimit(suppressWarnings(do.call(getARL, a))),
                   sprintf("gave up: more than 500000 runs ended before the change point tau = %d", a$tau),
                   label = name)
    } else {
      res <- quietNearLimit(suppressWarnings(do.call(getARL, a)))
      expect_identical(res[c("ARL", "SE", "runLengths")],
                       direct$value[c("ARL", "SE", "runLengths")], label = name)
      expect_identical(res$capped, sum(direct$value$runLengths == 25001 - a$tau))
    }
    expect_identical(rngState(), direct$seed, label = name)
  }
})

test_that("a user-supplied generator is never put back: the entry point's batches only", {
  path <- probePath("draw_probe")
  if (!nzchar(path)) skip("draw probe not built (run `make test`)")
  if (!is.loaded("draw_probe_draws", PACKAGE = "draw_probe")) dyn.load(path)
  set.seed(5)
  uniforms <- runif(2e5)
  old <- RNGkind()
  seed <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit({
    RNGkind(old[1], old[2], old[3])
    assign(".Random.seed", seed, envir = globalenv())
  })
  RNGkind("user-supplied")
  expect_false(dorvik:::.canRewind())
  # Each call from the script's start; the next uniform shows where it left
  # the stream.
  fromStart <- function(f) {
    .C("draw_probe_script", uniforms, length(uniforms), PACKAGE = "draw_probe")
    value <- f()
    list(value = value, next_ = runif(1))
  }
  for (name in c("shift after tau = 25", "p1 with a zero", "most runs discarded")) {
    a <- engineCases[[name]]
    direct <- fromStart(function() do.call(callGetARL, a))
    viaR <- fromStart(function() quietNearLimit(do.call(getARL, a)))
    expect_identical(viaR$value[c("ARL", "SE", "runLengths")],
                     direct$value[c("ARL", "SE", "runLengths")], label = name)
    expect_identical(viaR$next_, direct$next_, label = name)
    # The engine's batches (getARL() hands this case to the entry point).
    viaRuns <- fromStart(function() {
      dorvik:::.arlRuns(a$h, a$k, a$p0, a$p1, as.integer(a$nRep), as.integer(a$tau))
    })
    expect_identical(viaRuns$value[c("ARL", "SE", "runLengths")],
                     direct$value[c("ARL", "SE", "runLengths")], label = name)
    expect_identical(viaRuns$next_, direct$next_, label = name)
  }
})

test_that("getARL(n =, maxRL =) and arlProfile() read the runs of arlCurve() at h", {
  p0 <- c(0.5, 0.3, 0.2)
  p1 <- c(0.35, 0.35, 0.3)
  cases <- list(list(h = 4, n = 5, maxRL = 25001, p1 = p0),
                list(h = 4, n = 5, maxRL = 25001, p1 = p1),
                list(h = 9, n = 1, maxRL = 120, p1 = p0),     # capped runs
                list(h = 6, n = 3, maxRL = 60, p1 = p0))
  capped <- integer(0)
  for (cs in cases) {
    label <- sprintf("h = %g, n = %d, maxRL = %d", cs$h, cs$n, cs$maxRL)
    set.seed(41)
    g <- suppressWarnings(getARL(cs$h, 1, p0, cs$p1, nRep = 400, n = cs$n, maxRL = cs$maxRL))
    after <- rngState()
    set.seed(41)
    cv <- suppressWarnings(arlCurve(1, p0, cs$p1, hMax = cs$h, nRep = 400, n = cs$n,
                                    maxRL = cs$maxRL))
    # tau = 0: the same runs in the same order, exactly.
    expect_identical(rngState(), after, label = label)
    at <- predict(cv, cs$h)
    expect_identical(c(g$ARL, g$SE, g$capped), c(at$ARL, at$SE, at$capped), label = label)
    expect_identical(g$runLengths, runLengths(cv, cs$h)$lengths, label = label)
    expect_identical(c(g$n, g$maxRL), as.integer(c(cs$n, cs$maxRL)), label = label)
    rl <- runLengths(g)
    expect_identical(c(rl$maxRL, rl$cappedAt, rl$n), as.integer(c(cs$maxRL, cs$maxRL, cs$n)),
                     label = label)
    capped <- c(capped, g$capped)
  }
  expect_gt(capped[3], 0L)
  # A change point: the curve's accepted runs are the first ones getARL()
  # stores; it takes further runs in place of the discarded ones.
  set.seed(42)
  g <- getARL(4, 1, p0, p1, nRep = 400, tau = 6, n = 5)
  set.seed(42)
  cv <- arlCurve(1, p0, p1, tau = 6, hMax = 4, nRep = 400, n = 5)
  first <- runLengths(cv, 4)$lengths
  expect_lt(length(first), 400L)
  expect_identical(g$runLengths[seq_along(first)], first)
  # The profile: every shift is the curve of that shift from the same state.
  shifts <- list(p0, p1, c(0.2, 0.4, 0.4))
  set.seed(43)
  pr <- arlProfile(4, 1, p0, shifts, nRep = 300, n = 5, maxRL = 200)
  for (j in seq_along(shifts)) {
    set.seed(43)
    cv <- suppressWarnings(arlCurve(1, p0, shifts[[j]], hMax = 4, nRep = 300, n = 5, maxRL = 200))
    expect_identical(c(pr$ARL[j], pr$SE[j]), unlist(predict(cv, 4)[c("ARL", "SE")]),
                     ignore_attr = TRUE, label = sprintf("shift %d", j))
  }
  expect_identical(pr$inControl, c(TRUE, FALSE, FALSE))
  expect_identical(attr(pr, "n"), 5L)
  expect_match(capture.output(print(pr))[1], "n = 5 per time point")
})

test_that("a case mix: getARL() and arlProfile() are the curve of the mix at h", {
  set.seed(44)
  P <- t(replicate(40, { p <- runif(3) + 0.2; p / sum(p) }))
  w <- rep(1:2, 20)
  shift <- oddsShift(c(1, 2, 2))
  for (weights in list(NULL, w)) {
    label <- if (is.null(weights)) "equal weights" else "weights"
    set.seed(45)
    g <- getARL(3, 0.5, P, shift, nRep = 300, weights = weights)
    set.seed(45)
    cv <- arlCurve(0.5, P, shift, hMax = 3, nRep = 300, weights = weights)
    expect_identical(g$runLengths, runLengths(cv, 3)$lengths, label = label)
    expect_s3_class(g$p0, "dorvikMix")
    expect_identical(g$p0$profiles, cv$p0$profiles, label = label)
    set.seed(46)
    pr <- arlProfile(3, 0.5, P, list(NULL, shift), nRep = 300, weights = weights)
    for (j in 1:2) {
      set.seed(46)
      one <- getARL(3, 0.5, P, if (j == 2) shift, nRep = 300, weights = weights)
      expect_identical(pr$ARL[j], one$ARL, label = label)
    }
    expect_identical(pr$inControl, c(TRUE, FALSE), label = label)
  }
  expect_match(capture.output(print(pr))[1], "ARL profile")
  expect_match(paste(capture.output(print(pr)), collapse = "\n"), "case mix of 40 risk profiles")
  # The shift as a matrix of shifted profiles is the same as the function.
  S <- t(apply(P, 1L, shift))
  set.seed(47); a <- getARL(3, 0.5, P, S, nRep = 200)
  set.seed(47); b <- getARL(3, 0.5, P, shift, nRep = 200)
  expect_identical(a$runLengths, b$runLengths)
})

test_that("the new arguments are checked before any draw", {
  P <- matrix(c(0.5, 0.3, 0.2, 0.2, 0.3, 0.5), 2, byrow = TRUE)
  state <- rngState()
  bad <- list(
    list(args = list(5, 1, p0Equal(4), n = 0), "'n' must be"),
    list(args = list(5, 1, p0Equal(4), n = 1.5), "'n' must be"),
    list(args = list(5, 7, p0Equal(4), n = 2), "'k'"),
    list(args = list(5, 1, p0Equal(4), maxRL = 1), "'maxRL' must be"),
    list(args = list(5, 1, p0Equal(4), maxRL = 30, tau = 30),
         "'tau' must be below 'maxRL' = 30"),
    list(args = list(5, 1, p0Equal(4), weights = 1:4), "'weights' apply only to a matrix 'p0'"),
    list(args = list(5, 1, P, weights = 1), "'weights' must be 2 finite weights"),
    list(args = list(5, 1, P, p1 = "x"), "'p1' must be, with a matrix 'p0'"))
  for (b in bad) expect_error(do.call(getARL, b$args), b[[2]])
  expect_error(arlProfile(5, 1, p0Equal(4), list(p0Equal(4)), maxRL = 30, tau = c(40)),
               "'tau' must be below 'maxRL' = 30, where every run ends; got 40")
  expect_error(arlProfile(5, 1, P, "x"), "'p1' must be, with a matrix 'p0'")
  expect_error(arlProfile(5, 1, P), "'p1' is missing")
  expect_identical(rngState(), state)
})

test_that("the cap of a result is its maxRL: warnings, print, summary and plot say it", {
  set.seed(48)
  expect_warning(res <- getARL(1e6, 1, p0Equal(4), nRep = 5, n = 2, maxRL = 50),
                 "5 of 5 runs reached the cap of 50 time points without a signal",
                 fixed = TRUE)
  expect_identical(res$runLengths, rep(50, 5))
  expect_match(paste(capture.output(print(res)), collapse = " "), "cap of 50 time points")
  expect_match(paste(capture.output(print(summary(res))), collapse = "\n"),
               "n = 2 per time point.*cap of 50 time points: 5")
  expect_warning(pr <- arlProfile(1e6, 1, p0Equal(4), list(p0Equal(4)), nRep = 3, maxRL = 50),
                 "for shift 1 some runs reached the cap of 50 observations", fixed = TRUE)
  expect_identical(pr$capped, 3L)
  pdf(NULL)
  on.exit(dev.off())
  expect_silent(plot(res))
})

test_that("every exported default cap is the package's one constant", {
  for (f in c("getARL", "arlProfile", "arlCurve", "hSearch", "kSearch")) {
    expect_identical(as.integer(formals(get(f, asNamespace("dorvik")))$maxRL),
                     dorvik:::.runCap, label = f)
  }
})

test_that("on a cluster n, maxRL and a case mix reach every chunk, whatever the workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  cl <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cl))
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  parallel::clusterCall(cl, setPaths, .libPaths())
  P <- matrix(c(0.5, 0.3, 0.2, 0.2, 0.3, 0.5, 0.4, 0.4, 0.2), 3, byrow = TRUE)
  cases <- list(list(p0 = p0Equal(4), n = 3L, maxRL = 40L, tau = 0L, weights = NULL),
                list(p0 = p0Equal(4), n = 1L, maxRL = 90L, tau = 4L, weights = NULL),
                list(p0 = P, n = 1L, maxRL = 60L, tau = 0L, weights = c(1, 2, 1)))
  for (cs in cases) {
    label <- sprintf("n = %d, maxRL = %d", cs$n, cs$maxRL)
    run <- function(workers) {
      set.seed(49)
      suppressWarnings(getARL(6, 1, cs$p0, nRep = 1500, tau = cs$tau, n = cs$n,
                              maxRL = cs$maxRL, weights = cs$weights, cl = workers))
    }
    two <- run(cl)
    expect_identical(run(cl[1L]), two, label = label)
    # The two chunks (1000 and 500 runs), each on its own stream, serially.
    set.seed(49)
    seeds <- dorvik:::.chunkSeeds(2L)
    mix <- if (is.matrix(cs$p0)) dorvik:::.caseMix(cs$p0, NULL, cs$weights)
    from <- if (is.null(mix)) cs$p0 else mix$p0
    to <- if (is.null(mix)) cs$p0 else mix$p1
    old <- .Random.seed
    chunks <- lapply(1:2, function(i) {
      assign(".Random.seed", seeds[[i]], envir = globalenv())
      dorvik:::.arlSerial(6, 1, from, to, c(1000L, 500L)[i], cs$tau, cs$n,
                          cs$maxRL)$runLengths
    })
    assign(".Random.seed", old, envir = globalenv())     # the session's kind again
    expect_identical(two$runLengths, unlist(chunks), label = label)
    expect_gt(two$capped, 0L)
  }
})
