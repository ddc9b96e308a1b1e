# The clustered estimate on socket (PSOCK) workers of this machine. The
# clusters are made once for the file and stopped at its end.
skip_on_cran()
skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")

arlCluster <- dorvik:::.arlCluster

# A function to run on workers, with the global environment as its
# environment so that nothing of this file is shipped along with it.
onWorker <- function(f) {
  environment(f) <- globalenv()
  f
}

# Workers see this session's library paths (newCluster(), helper-child.R:
# the package may be installed in a library that only this session knows of).
clusters <- new.env()
stopClusters <- function(env) {
  for (cl in mget(ls(env), envir = env)) try(parallel::stopCluster(cl))
  rm(list = ls(env), envir = env)
}
reg.finalizer(clusters, stopClusters, onexit = TRUE)

# The cluster of n workers, made on first use.
workers <- function(n) {
  key <- as.character(n)
  if (!exists(key, envir = clusters, inherits = FALSE)) {
    assign(key, newCluster(n), envir = clusters)
  }
  get(key, envir = clusters)
}

p5 <- rep(0.2, 5)
shifted <- c(0.1, 0.15, 0.2, 0.25, 0.3)

# The library's call on the generator state `seed`, in this process; the
# caller's .Random.seed is put back afterwards.
libraryOnStream <- function(seed, h, k, p0, p1, n, tau) {
  old <- get(".Random.seed", envir = globalenv())
  on.exit(assign(".Random.seed", old, envir = globalenv()))
  assign(".Random.seed", seed, envir = globalenv())
  callGetARL(h, k, p0, p1, nRep = n, tau = tau)
}

cases <- list(
  list(name = "in control", h = 6.5, k = 1, p0 = p5, p1 = p5, nRep = 2300L,
       tau = 0L, chunkSize = 500L),
  list(name = "shift after tau", h = 5, k = 0.5, p0 = p5, p1 = shifted,
       nRep = 1200L, tau = 10L, chunkSize = 250L)
)

test_that("1, 2 and 4 workers give identical results under one seed", {
  for (cs in cases) {
    runs <- lapply(c(1L, 2L, 4L), function(n) {
      set.seed(2026)
      res <- arlCluster(workers(n), cs$h, cs$k, cs$p0, cs$p1, cs$nRep,
                        cs$tau, chunkSize = cs$chunkSize)
      list(res = res, seed = .Random.seed)
    })
    res <- runs[[1]]$res
    expect_false(res$gaveUp, label = cs$name)
    expect_length(res$runLengths, cs$nRep)
    expect_true(all(res$runLengths >= 0 & res$runLengths == round(res$runLengths)),
                label = cs$name)
    expect_identical(runs[[2]], runs[[1]], label = cs$name)
    expect_identical(runs[[3]], runs[[1]], label = cs$name)
  }
})

test_that("forked workers give the same result as socket workers", {
  skip_on_os("windows")
  cl <- parallel::makeCluster(2, type = "FORK")
  on.exit(parallel::stopCluster(cl))
  cs <- cases[[2]]
  both <- lapply(list(cl, workers(2)), function(cl) {
    set.seed(12)
    arlCluster(cl, cs$h, cs$k, cs$p0, cs$p1, cs$nRep, cs$tau,
               chunkSize = cs$chunkSize)
  })
  expect_identical(both[[1]], both[[2]])
})

test_that("each chunk is the library's call on its own stream, pooled exactly", {
  for (cs in cases) {
    set.seed(99)
    res <- arlCluster(workers(2), cs$h, cs$k, cs$p0, cs$p1, cs$nRep, cs$tau,
                      chunkSize = cs$chunkSize)

    # The same streams, replayed chunk by chunk in this process.
    set.seed(99)
    sizes <- dorvik:::.chunkSizes(cs$nRep, cs$chunkSize)
    seeds <- dorvik:::.chunkSeeds(length(sizes))
    chunks <- Map(function(seed, n) {
      libraryOnStream(seed, cs$h, cs$k, cs$p0, cs$p1, n, cs$tau)
    }, seeds, sizes)
    expect_identical(res$runLengths,
                     unlist(lapply(chunks, `[[`, "runLengths")),
                     label = cs$name)
    # Every chunk has a stream of its own.
    firsts <- vapply(chunks, function(r) paste(r$runLengths[1:20], collapse = " "), "")
    expect_false(anyDuplicated(firsts) > 0, label = cs$name)

    # Pooled values against the mean and the divisor-N variance of the
    # combined run lengths, computed in another way.
    x <- res$runLengths
    expect_equal(res$ARL, mean(x), tolerance = 1e-12, label = cs$name)
    expect_equal(res$SE, sqrt(mean((x - mean(x))^2) / length(x)),
                 tolerance = 1e-9, label = cs$name)
    # The pooled mean is the size-weighted mean of the chunks' ARLs.
    expect_equal(res$ARL,
                 sum(vapply(chunks, function(r) r$ARL * r$nRep, 0)) / cs$nRep,
                 tolerance = 1e-12, label = cs$name)
  }
})

test_that("with a single chunk the result is the library's own ARL and SE", {
  cs <- cases[[1]]
  set.seed(5)
  res <- arlCluster(workers(4), cs$h, cs$k, cs$p0, cs$p1, cs$nRep, cs$tau,
                    chunkSize = cs$nRep)
  set.seed(5)
  lib <- libraryOnStream(dorvik:::.chunkSeeds(1L)[[1]], cs$h, cs$k, cs$p0,
                         cs$p1, cs$nRep, cs$tau)
  expect_identical(res$ARL, lib$ARL)
  expect_identical(res$SE, lib$SE)
  expect_identical(res$runLengths, lib$runLengths)
})

test_that("chunk sizes depend on nRep and chunkSize only", {
  table <- list(
    list(nRep = 10L, chunkSize = 1000L, sizes = 10L),
    list(nRep = 1000L, chunkSize = 1000L, sizes = 1000L),
    list(nRep = 1001L, chunkSize = 1000L, sizes = c(1000L, 1L)),
    list(nRep = 2500L, chunkSize = 1000L, sizes = c(1000L, 1000L, 500L)),
    list(nRep = 7L, chunkSize = 1L, sizes = rep(1L, 7))
  )
  for (row in table) {
    expect_identical(dorvik:::.chunkSizes(row$nRep, row$chunkSize), row$sizes)
  }
  for (bad in list(0L, -5, 2.5, NA_integer_, Inf, c(10L, 20L), "100")) {
    expect_error(dorvik:::.chunkSizes(100L, bad), "'chunkSize' must be")
  }
  # The default chunk size cuts the default nRep into several chunks.
  expect_gt(10000L / formals(arlCluster)$chunkSize, 1)
})

test_that("the caller's RNG kind is kept and its stream advances by runif(6)", {
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]))
  kinds <- list(c("Mersenne-Twister", "Inversion", "Rejection"),
                c("Wichmann-Hill", "Box-Muller", "Rounding"),
                c("L'Ecuyer-CMRG", "Inversion", "Rejection"))
  for (kind in kinds) {
    suppressWarnings(RNGkind(kind[1], kind[2], kind[3]))
    set.seed(31)
    res <- arlCluster(workers(2), 4, 1, p5, p5, 300L, 0L, chunkSize = 100L)
    after <- .Random.seed
    expect_identical(RNGkind(), kind)
    set.seed(31)
    stats::runif(6)
    expect_identical(after, .Random.seed, label = kind[1])
  }
})

test_that("the base seed is a valid L'Ecuyer-CMRG state", {
  old <- RNGkind()
  on.exit(RNGkind(old[1], old[2], old[3]))
  set.seed(8)
  for (i in 1:20) {
    base <- dorvik:::.clusterBaseSeed()
    expect_identical(base[1] %% 100L, 7L)
    u <- base[-1] + ifelse(base[-1] < 0, 2^32, 0)
    expect_true(all(u[1:3] < 4294967087) && any(u[1:3] > 0))
    expect_true(all(u[4:6] < 4294944443) && any(u[4:6] > 0))
  }
  # A valid state is used as it is; an invalid one would be re-seeded from
  # the clock and give a different draw each time.
  draws <- replicate(2, {
    assign(".Random.seed", base, envir = globalenv())
    stats::runif(3)
  })
  expect_identical(draws[, 1], draws[, 2])
})

test_that("the workers' own generator state is put back after a chunk", {
  cl <- workers(1)
  getState <- onWorker(function() {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE))
      list(seed = get(".Random.seed", envir = globalenv()), kind = RNGkind())
    else "none"
  })
  # A worker without a generator state has none afterwards either.
  parallel::clusterCall(cl, onWorker(function() {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE))
      rm(".Random.seed", envir = globalenv())
  }))
  arlCluster(cl, 4, 1, p5, p5, 200L, 0L, chunkSize = 100L)
  expect_identical(parallel::clusterCall(cl, getState)[[1]], "none")

  parallel::clusterCall(cl, onWorker(function() {
    RNGkind("Knuth-TAOCP-2002")
    set.seed(3)
  }))
  before <- parallel::clusterCall(cl, getState)[[1]]
  arlCluster(cl, 4, 1, p5, p5, 200L, 0L, chunkSize = 100L)
  expect_identical(parallel::clusterCall(cl, getState)[[1]], before)
  parallel::clusterCall(cl, onWorker(function() RNGkind("default")))
})

test_that("a give-up in a chunk is reported as gaveUp", {
  # With h < 0 no observation is taken: with tau = 1 every run is discarded
  # and every chunk gives up after 500001 discards.
  res <- arlCluster(workers(2), -1, 1, p5, p5, 60L, 1L, chunkSize = 20L)
  expect_true(res$gaveUp)
  expect_identical(res$ARL, 0)
  expect_identical(res$SE, NA_real_)
  # With tau = 0 the same runs all have length 0: no give-up.
  res <- arlCluster(workers(2), -1, 1, p5, p5, 60L, 0L, chunkSize = 20L)
  expect_false(res$gaveUp)
  expect_identical(c(res$ARL, res$SE), c(0, 0))
  # One chunk that gave up among good ones is enough.
  pool <- dorvik:::.poolChunks
  runs <- list(c(3, 4), c(NA_real_, NA_real_), c(5, 6))
  expect_true(pool(runs, c(FALSE, TRUE, FALSE), 6L)$gaveUp)
  expect_identical(pool(runs[c(1, 3)], c(FALSE, FALSE), 4L)$ARL, 4.5)
})

test_that("anything but a cluster is refused with a clear error", {
  notClusters <- list(NULL, list(), 2L, "localhost", workers(1)[[1]],
                      structure(list(), class = c("SOCKcluster", "cluster")))
  for (cl in notClusters) {
    expect_error(arlCluster(cl, 4, 1, p5, p5, 10L, 0L),
                 "'cl' must be a cluster")
  }
})

test_that("a worker without the package gives an error naming its host", {
  cl <- parallel::makeCluster(1)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterCall(cl, onWorker(function() {
    invisible(.libPaths(character()))
  }))
  found <- parallel::clusterCall(cl, onWorker(function() {
    find.package("dorvik", quiet = TRUE)
  }))[[1]]
  skip_if(length(found) > 0, "dorvik is installed in the system library")
  expect_error(arlCluster(cl, 4, 1, p5, p5, 10L, 0L),
               sprintf("package 'dorvik' is not installed on worker host '%s'",
                       Sys.info()[["nodename"]]), fixed = TRUE)
})

test_that("a worker with another version of the package is refused", {
  stub <- dorvik:::.workerFunction()
  expect_identical(environment(stub), baseenv())
  expect_error(stub(token = "x", .version = "0.0.0", .op = ".workerCollect"),
               sprintf("'dorvik' on worker host '%s' .* is version %s, but this session has 0.0.0",
                       Sys.info()[["nodename"]],
                       getNamespaceVersion("dorvik")[[1]]))
})

test_that("the workers keep nothing once an estimate is done", {
  cl <- workers(2)
  set.seed(4)
  arlCluster(cl, 4, 1, p5, p5, 500L, 0L, chunkSize = 100L)
  kept <- parallel::clusterCall(cl, onWorker(function() {
    ls(dorvik:::.workerStore, all.names = TRUE)
  }))
  expect_identical(kept, list(character(0), character(0)))
})

test_that("chunk results come back in chunk order, each exactly once", {
  inOrder <- dorvik:::.runsInChunkOrder
  kept <- list(list(`2` = c(5, 6), `4` = 9), list(`1` = c(1, 2), `3` = 7))
  expect_identical(inOrder(kept, 4L), list(`1` = c(1, 2), `2` = c(5, 6),
                                           `3` = 7, `4` = 9))
  expect_error(inOrder(kept, 5L), "returned 4 of 5 chunks")
  expect_error(inOrder(list(list(`1` = 1), list(`1` = 1)), 2L),
               "returned 1 of 2 chunks")
})

test_that("a reply owed to an earlier, interrupted call is not taken for ours", {
  cl <- newCluster(2)
  on.exit(parallel::stopCluster(cl))
  # As after an interrupt of the caller: a call whose reply is still owed.
  parallel:::sendCall(cl[[2]], onWorker(function() "stale"), list())
  expect_error(arlCluster(cl, 4, 1, p5, p5, 200L, 0L, chunkSize = 100L),
               "results of an earlier call .*make a new one")
})

test_that("a time limit or interrupt of this session leaves the cluster usable", {
  cl <- newCluster(2)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  # Each worker has a chunk of about a second when the limit stops the
  # session: the error is the limit's, and the workers' replies are owed.
  stopped <- function() {
    setTimeLimit(elapsed = 0.3, transient = TRUE)
    arlCluster(cl, 10, 1, p5, p5, 60000L, 0L, chunkSize = 30000L)
  }
  expect_error(stopped(), "reached elapsed time limit \\(in this session.*stays usable")
  setTimeLimit(cpu = Inf, elapsed = Inf)
  # The next calls collect the late replies first, then give what a new
  # cluster gives; the runs of a search are kept on the same workers.
  set.seed(4)
  expect_message(a <- arlCluster(cl, 4, 1, p5, p5, 500L, 0L, chunkSize = 100L),
                 "collecting the late results of an interrupted call from 2 workers")
  set.seed(4)
  expect_identical(a, arlCluster(workers(2), 4, 1, p5, p5, 500L, 0L, chunkSize = 100L))
  set.seed(5)
  expect_no_message(h <- hSearch(1, p5, arl0 = 40, nRep = 1500, cl = cl,
                                 progress = FALSE))
  set.seed(5)
  expect_identical(h, hSearch(1, p5, arl0 = 40, nRep = 1500, cl = workers(2),
                              progress = FALSE))
})

test_that("a cluster message is read and written whole: Ctrl-C waits for its end", {
  skip_on_os("windows")
  # R's socket waits take an interrupt even with interrupts suspended; held
  # back, the Ctrl-C is raised only after the message, at the next check.
  res <- runChildAny(c(
    "r <- tryCatch({",
    "  dorvik:::.whole({",
    "    tools::pskill(Sys.getpid(), tools::SIGINT)",
    "    Sys.sleep(0.3)",
    "    cat('INSIDE DONE', '\n')",
    "  })",
    "  for (i in 1:50) Sys.sleep(0.01)",
    "  'no interrupt'",
    "}, interrupt = function(e) 'interrupt after')",
    "cat('RESULT', r, '\n')",
    "r2 <- tryCatch({ tools::pskill(Sys.getpid(), tools::SIGINT); Sys.sleep(1); 'no' },",
    "               interrupt = function(e) 'released')",
    "cat('AGAIN', r2, '\n')"))
  expect_null(res$status)
  expect_true("INSIDE DONE " %in% res$out)
  expect_true("RESULT interrupt after " %in% res$out)
  expect_true("AGAIN released " %in% res$out)
})

test_that("an interrupt of a clustered search leaves the cluster usable", {
  skip_on_os("windows")
  # In a child session: the interrupt comes while the workers continue the
  # runs; the next calls drain their late replies and give what a new
  # cluster gives. The workers are held (SIGSTOP) from 1 s until just after
  # the interrupt at 1.5 s, so that it finds the search waiting for their
  # replies: between two rounds, where nothing is owed, it would land about
  # one time in four.
  res <- runChildAny(c(
    "library(dorvik)",
    "cl <- parallel::makeCluster(2)",
    "invisible(parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths()))",
    "p5 <- rep(0.2, 5)",
    "set.seed(1)",
    "pids <- paste(unlist(parallel::clusterCall(cl, Sys.getpid)), collapse = ' ')",
    "system(sprintf(paste('(sleep 1; kill -STOP %s; sleep 0.5; kill -INT %d;',",
    "                     'sleep 0.2; kill -CONT %s) &'), pids, Sys.getpid(), pids))",
    "caught <- tryCatch(hSearch(1, p5, arl0 = 5000, nRep = 40000, cl = cl,",
    "                           progress = FALSE), interrupt = function(e) 'caught')",
    "cat('END1', caught, stoppedSearch()$status, '\n')",
    "cat('KEPT', is.null(stoppedSearch()$curve), nrow(stoppedSearch()$history) >= 1, '\n')",
    "set.seed(2)",
    "a <- hSearch(1, p5, arl0 = 40, nRep = 1500, cl = cl, progress = FALSE)",
    "fresh <- parallel::makeCluster(2)",
    "invisible(parallel::clusterCall(fresh, function(p) .libPaths(p), .libPaths()))",
    "set.seed(2)",
    "b <- hSearch(1, p5, arl0 = 40, nRep = 1500, cl = fresh, progress = FALSE)",
    "cat('END2', identical(a, b), '\n')",
    "parallel::stopCluster(cl); parallel::stopCluster(fresh)"))
  out <- res$out
  expect_null(res$status)
  expect_true("END1 caught interrupted " %in% out)
  # The runs were on the busy workers: the levels are kept, not the curve.
  expect_true("KEPT TRUE TRUE " %in% out)
  expect_true(any(grepl("collecting the late results of an interrupted call from 2 workers", out)))
  expect_true("END2 TRUE " %in% out)
})

test_that("errors on a worker and a stopped cluster come back as errors", {
  # rmultinom refuses probabilities that do not sum to 1.
  expect_error(arlCluster(workers(2), 4, 1, c(0.5, 0.6), c(0.5, 0.6), 10L, 0L),
               "on worker host .*probability sum")
  cl <- newCluster(1)
  parallel::stopCluster(cl)
  expect_error(arlCluster(cl, 4, 1, p5, p5, 10L, 0L),
               "the clustered estimate failed: .*make a new cluster")
})

test_that("an interrupt on a worker is an error, and the worker stays usable", {
  skip_on_os("windows")
  cl <- newCluster(1)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  pid <- parallel::clusterCall(cl, Sys.getpid)[[1]]
  # Interrupt the worker every 0.3 s while the flag file exists; one that
  # reaches the idle worker is ignored by it.
  flag <- tempfile()
  file.create(flag)
  on.exit(unlink(flag), add = TRUE)
  system(sprintf("while [ -e '%s' ]; do sleep 0.3; kill -INT %d 2>/dev/null || exit; done",
                 flag, pid), wait = FALSE)
  # Unless interrupted, this chunk would take about a minute.
  expect_error(arlCluster(cl, 10, 1, p5, p5, 500000L, 0L, chunkSize = 500000L),
               "interrupted on worker host")
  unlink(flag)
  Sys.sleep(0.5)
  set.seed(1)
  expect_false(arlCluster(cl, 4, 1, p5, p5, 10L, 0L)$gaveUp)
})

test_that("getARL(cl = ) gives the clustered result, whatever the workers", {
  p1 <- shifted
  one <- function(cl) {
    set.seed(77)
    getARL(h = 5, k = 0.5, p0 = p5, p1 = p1, nRep = 2500, tau = 10, cl = cl)
  }
  res <- one(workers(1))
  expect_s3_class(res, "dorvikARL")
  expect_identical(one(workers(4)), res)
  expect_identical(res[c("nRep", "tau", "capped")], list(nRep = 2500L, tau = 10L, capped = 0L))
  # The same as the internal clustered call with its default chunk size.
  set.seed(77)
  sim <- arlCluster(workers(2), 5, 0.5, p5, p1, 2500L, 10L)
  expect_identical(res[c("ARL", "SE", "runLengths")], sim[c("ARL", "SE", "runLengths")])
  # Other streams than the serial path: another sample of the same law.
  set.seed(77)
  serial <- getARL(h = 5, k = 0.5, p0 = p5, p1 = p1, nRep = 2500, tau = 10)
  expect_false(identical(serial$runLengths, res$runLengths))
  expect_lt(abs(serial$ARL - res$ARL), 5 * sqrt(serial$SE^2 + res$SE^2))
})

test_that("getARL(cl = ) reports a give-up and capped runs as the serial path", {
  # h = 0, k = 0: every run signals at observation 1, before tau = 2.
  expect_error(getARL(0, 0, p5, nRep = 10, tau = 2, cl = workers(2)),
               "gave up.*before the change point tau = 2")
  # h far above any reachable statistic: every run is capped.
  expect_warning(res <- getARL(1e6, 1, p5, nRep = 3, tau = 40, cl = workers(2)),
                 "3 of 3 runs reached the cap of 25001 observations", fixed = TRUE)
  expect_identical(res$runLengths, rep(25001 - 40, 3))
  expect_identical(res$SE, 0)
  # Capped runs in several chunks are all there to be counted.
  sim <- arlCluster(workers(2), 1e6, 1, p5, p5, 3L, 40L, chunkSize = 1L)
  expect_identical(sim$runLengths, rep(25001 - 40, 3))
  expect_identical(c(sim$ARL, sim$SE), c(25001 - 40, 0))
  expect_error(getARL(5, 1, p5, nRep = 10, cl = "localhost"),
               "'cl' must be a cluster")
})

test_that("curves and searches on a cluster are fixed by the seed whatever the workers", {
  curves <- lapply(1:3, function(n) {
    set.seed(20)
    arlCurve(1, p5, shifted, tau = 5, hMax = 6, nRep = 2500, cl = workers(n))
  })
  expect_identical(curves[[2]], curves[[1]])
  expect_identical(curves[[3]], curves[[1]])
  # Chunk 2 of the runs (runs 1001 to 2000) is an engine run set on the
  # second chunk stream, continued in this process.
  set.seed(20)
  runs <- dorvik:::.runsOnCluster(workers(2), 1, p5, shifted, 5L, 2500L)
  runs$continue(6)
  rec <- runs$records()
  set.seed(20)
  seeds <- dorvik:::.chunkSeeds(3L)
  old <- .Random.seed
  assign(".Random.seed", seeds[[2]], envir = globalenv())
  rs <- engineRuns(1, p5, shifted, tau = 5L, nRep = 1000L, levels = 6)
  assign(".Random.seed", old, envir = globalenv())
  mine <- ns$.runsRecords(rs)
  in2 <- rec$run > 1000L & rec$run <= 2000L
  expect_identical(rec$level[in2], mine$level)
  expect_identical(rec$time[in2], mine$time)
  expect_identical(rec$run[in2] - 1000L, mine$run)

  h <- lapply(1:3, function(n) {
    set.seed(21)
    hSearch(k = 1, p0 = p5, arl0 = 50, nRep = 2000, cl = workers(n),
            progress = FALSE)
  })
  expect_identical(h[[2]], h[[1]])
  expect_identical(h[[3]], h[[1]])
  expect_gt(nrow(h[[1]]$history), 2)
  k <- lapply(c(1L, 3L), function(n) {
    set.seed(22)
    suppressWarnings(kSearch(p0 = p5, p1 = shifted, arl0 = 50,
                             kValues = c(1, 1.5), nRep = 1000, cl = workers(n),
                             progress = FALSE))
  })
  expect_identical(k[[2]], k[[1]])
  expect_identical(nrow(k[[1]]$history), 2L)
})

test_that("searches whose runs and pilot span several chunks are identical on 1, 2 and 3 workers", {
  # 17 chunks; the pilot (the first nRep / 16 runs) spans two of them.
  h <- lapply(1:3, function(n) {
    set.seed(31)
    res <- hSearch(k = 1, p0 = p5, arl0 = 60, nRep = 17000, cl = workers(n),
                   progress = FALSE)
    list(res = res, seed = .Random.seed)
  })
  expect_identical(h[[2]], h[[1]])
  expect_identical(h[[3]], h[[1]])
  expect_gt(nrow(h[[1]]$res$history), 3)
  # Four chunks per set, three allowances (one at a true step of the
  # statistic), the fresh runs of the pick.
  k <- lapply(1:3, function(n) {
    set.seed(32)
    res <- suppressWarnings(kSearch(p0 = p5, p1 = shifted, arl0 = 60,
                                    kValues = c(0.5, 1, 3.5), nRep = 3500,
                                    cl = workers(n), progress = FALSE))
    list(res = res, seed = .Random.seed)
  })
  expect_identical(k[[2]], k[[1]])
  expect_identical(k[[3]], k[[1]])
  expect_identical(nrow(k[[1]]$res$history), 3L)
  expect_true(k[[1]]$res$fresh)
})

test_that("a clustered run set's curve, estimates and maxima are those of its records", {
  cases <- list(
    list(k = 1, p1 = p5, tau = 0L, nRep = 3300L, h = c(2, 5.5), maxRL = 25001L),
    # a shift after tau, runs shorter than tau left out
    list(k = 0.5, p1 = shifted, tau = 8L, nRep = 2100L, h = c(1, 4), maxRL = 25001L),
    # true steps of the statistic (k = 3.5 of d = 5) and capped runs
    list(k = 3.5, p1 = p5, tau = 0L, nRep = 2500L, h = c(1.5, 2.5), maxRL = 60L))
  for (cs in cases) {
    for (n in c(1L, 3L)) {
      set.seed(33)
      runs <- ns$.runsOnCluster(workers(n), cs$k, p5, cs$p1, cs$tau, cs$nRep,
                                maxRL = cs$maxRL)
      # The first runs first (as the climb's pilot), into the second
      # chunk: their curve comes with the continuation.
      firstOf <- function(rec, m) lapply(rec, `[`, rec$run <= m)
      runs$continue(cs$h[1L], 1500L)
      expect_identical(runs$curve(1500L),
                       ns$.curveFromRecords(firstOf(runs$records(), 1500L), 1500L,
                                            cs$tau, cs$maxRL))
      for (h in cs$h) runs$continue(h)
      rec <- runs$records()
      # The runs' paths made on the workers are those of the records; the
      # curve merged from the workers' sorted events is the one of all
      # records, and so is the curve of the first runs; the paths that
      # come with the curve of all runs (from its events and the records
      # above them) are the same again.
      expect_identical(runs$paths(), ns$.curvePaths(rec, cs$nRep))
      curve <- runs$curve()
      expect_identical(curve, ns$.curveFromRecords(rec, cs$nRep, cs$tau, cs$maxRL))
      expect_identical(runs$paths(), ns$.curvePaths(rec, cs$nRep))
      expect_identical(runs$curve(1234L),
                       ns$.curveFromRecords(firstOf(rec, 1234L), 1234L, cs$tau, cs$maxRL))
      # The estimate at the level just reached (its sums came with the
      # continuation) and at other levels (a round of their own) is the
      # curve's there.
      top <- max(cs$h)
      hs <- c(top, top / 3, 0)
      est <- runs$at(top)
      i <- ns$.pieceAt(curve, hs)
      want <- list(ARL = curve$ARL[i], SE = curve$SE[i], runs = curve$runs[i],
                   capped = curve$capped[i])
      expect_identical(est, lapply(want, `[`, 1L))
      expect_identical(runs$at(hs), want)
      # Beyond the level every run passed: not known.
      expect_true(all(is.na(unlist(runs$at(curve$hEnd + 1)))))
      # Each run's maximum: its last record's level.
      tops <- numeric(cs$nRep)
      tops[rec$run] <- rec$level
      expect_identical(runs$tops(), tops)
      # Continuing to a level every run has passed simulates nothing.
      expect_identical(runs$continue(top), 0)
      expect_identical(runs$continue(top / 2, 700L), 0)
      expect_identical(runs$records(), rec)
      expect_identical(runs$at(top), est)
    }
    if (cs$maxRL < 100L) expect_gt(sum(curve$capped), 0L)
    if (cs$k == 3.5) expect_true(any(curve$atom))
  }
})

test_that("the paths that come with a clustered curve are the records' where workers hold no chunk", {
  # One chunk on three workers: two of them hold no run. Then runs with a
  # single record each (every run signals at its first time point).
  for (cs in list(list(k = 1, h = c(2, 4.5)), list(k = 0.2, h = 0))) {
    set.seed(35)
    runs <- ns$.runsOnCluster(workers(3), cs$k, p5, p5, 0L, 900L)
    for (h in cs$h) runs$continue(h)
    rec <- runs$records()
    expect_identical(runs$curve(), ns$.curveFromRecords(rec, 900L))
    expect_identical(runs$paths(), ns$.curvePaths(rec, 900L))
  }
  expect_identical(length(rec$run), 900L)
})

test_that("a cluster that owes replies is not asked for a curve", {
  set.seed(34)
  runs <- ns$.runsOnCluster(workers(2), 1, p5, p5, 0L, 2500L)
  runs$continue(4)
  merged <- runs$curve()
  runs$continue(5)
  ns$.noteOwed(workers(2))
  # The runs and their records are on the workers, which would answer
  # with the interrupted call's replies first: no curve (the curve asked
  # before the last continuation is not the one of the runs now).
  expect_null(runs$curve())
  expect_null(ns$.newCurve(runs$curve(), runs, 1, p5, p5, 5))
  # The next clustered call collects what is owed first (nothing here).
  expect_message(ns$.drainCluster(workers(2)), "late results")
  expect_false(ns$.owesReplies(workers(2)))
  expect_identical(runs$curve(), ns$.curveFromRecords(runs$records(), 2500L))
  expect_false(identical(runs$curve(), merged))
})

test_that("a search stopped while its cluster owes replies keeps the levels it took", {
  # The state an interrupted climb leaves: its levels and the estimates
  # there; the runs' curve cannot be asked for.
  set.seed(35)
  s <- ns$.hSearchSetup(k = 1, p0 = p5, arl0 = 40, nRep = 2500)
  runs <- ns$.runsOnCluster(workers(2), 1, p5, p5, 0L, 2500L)
  state <- new.env()
  state$runs <- runs
  for (h in c(1, 2.5)) {
    runs$continue(h)
    est <- runs$at(h)
    state$levels <- c(state$levels, h)
    state$hMax <- h
    state$at <- rbind(state$at, data.frame(ARL = est$ARL, SE = est$SE,
                                           capped = est$capped))
  }
  ns$.noteOwed(workers(2))
  owed <- ns$.hSearchInterrupted(s, state)
  expect_message(ns$.drainCluster(workers(2)), "late results")
  whole <- ns$.hSearchInterrupted(s, state)
  expect_null(owed$curve)
  expect_s3_class(whole$curve, "dorvikCurve")
  expect_identical(owed$history, whole$history)
  expect_identical(owed$nObs, whole$nObs)
  expect_match(owed$kept, "the curve of the runs is not")
  expect_match(whole$kept, "and the curve of the runs are kept")
  # Its print says where the estimates are and why there is no curve; its
  # plot draws the levels' estimates instead of the curve.
  shown <- paste(capture.output(print(owed)), collapse = " ")
  expect_match(shown, "stayed on the cluster's workers", fixed = TRUE)
  expect_no_match(paste(capture.output(print(whole)), collapse = " "), "stayed on")
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(plot(owed))
  expect_true(all(owed$history$arl0 >= 10^par("usr")[3]))
})

test_that("the connections of a cluster send at once (TCP_NODELAY at both ends)", {
  skip_on_os("windows")
  cl <- newCluster(2)
  on.exit(parallel::stopCluster(cl))
  port <- as.integer(sub("^.*:", "", summary(cl[[1]]$con)$description))
  # Each worker finds its one connection to the session's port, the
  # session at least these two (every cluster of a session listens on one
  # port).
  onWorkers <- parallel::clusterCall(cl, onWorker(function(port) {
    .Call(asNamespace("dorvik")$C_dorvik_socket_no_delay$address, port, FALSE)
  }), port)
  expect_identical(unlist(onWorkers), c(1L, 1L))
  expect_gte(.Call(ns$C_dorvik_socket_no_delay$address, port, TRUE), 2L)
  # A clustered call sets them itself, once per node for the session.
  expect_identical(ns$.quickReplies(cl), 2L)
  expect_identical(ns$.quickReplies(cl), 0L)
  expect_error(.Call(ns$C_dorvik_socket_no_delay$address, 0L, TRUE), "TCP port")
})

test_that("dorvikCluster() sends at once by R's own option, and the package leaves it alone", {
  skip_on_os("windows")
  cl <- dorvikCluster(2)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  parallel::clusterCall(cl, onWorker(function(p) invisible(.libPaths(p))), .libPaths())
  expect_s3_class(cl, c("dorvikCluster", "SOCKcluster", "cluster"))
  # Set on the workers before they connected, and restored in this session.
  expect_identical(unlist(parallel::clusterCall(cl, onWorker(function() getOption("socketOptions")))),
                   rep("no-delay", 2L))
  expect_null(getOption("socketOptions"))
  expect_identical(ns$.quickReplies(cl), 0L)
  set.seed(2)
  a <- hSearch(1, p5, arl0 = 60, nRep = 2500, cl = cl, progress = FALSE)
  set.seed(2)
  expect_identical(a, hSearch(1, p5, arl0 = 60, nRep = 2500, cl = workers(2), progress = FALSE))
  # The package touches the sockets of a cluster it did not make only with
  # dorvik.noDelay TRUE (the default).
  other <- newCluster(1)
  on.exit(parallel::stopCluster(other), add = TRUE)
  old <- options(dorvik.noDelay = FALSE)
  on.exit(options(old), add = TRUE)
  expect_identical(ns$.quickReplies(other), 0L)
  options(dorvik.noDelay = NULL)
  expect_identical(ns$.quickReplies(other), 1L)
})

test_that("a design with a case mix on a cluster is fixed by the seed whatever the workers", {
  profiles <- rbind(c(.4, .2, .2, .1, .1), p5, c(.1, .1, .2, .2, .4))
  curves <- lapply(1:2, function(n) {
    set.seed(21)
    arlCurve(1, profiles, oddsShift(c(2, 1, 1, 1, 1)), tau = 5, hMax = 6,
             nRep = 2500, weights = c(1, 2, 3), cl = workers(n))
  })
  expect_identical(curves[[2]], curves[[1]])
  expect_s3_class(curves[[1]]$p0, "dorvikMix")
  expect_gt(predict(curves[[1]], 6)$ARL, 5)
})

test_that("parallel's internals have the shape the transport relies on", {
  # If this fails, parallel changed how its workers talk: the transport
  # (R/sim-cluster-transport.R) must follow it before anything else works.
  expect_identical(names(formals(parallel:::sendCall)),
                   c("con", "fun", "args", "return", "tag"))
  expect_true(is.function(parallel:::recvResult))
  f <- function(x) x + 1
  environment(f) <- baseenv()
  for (cls in c("SOCKnode", "SOCK0node")) {
    con <- rawConnection(raw(0), "wb")
    parallel:::sendCall(structure(list(con = con), class = cls), f, list(1))
    theirs <- rawConnectionValue(con)
    close(con)
    expect_identical(theirs, serialize(ns$.callMessage(f, list(1)), NULL,
                                       xdr = cls == "SOCKnode"), info = cls)
  }
  # A worker's reply, as the transport reads it whole.
  cl <- workers(1)
  ns$.sendCall(cl[[1]], f, list(1))
  reply <- .Call(ns$C_dorvik_read_reply$address, cl[[1]]$con)
  expect_named(reply, c("type", "value", "success", "time", "tag"))
  expect_identical(reply[c("type", "value", "success")],
                   list(type = "VALUE", value = 2, success = TRUE))
  ns$.sendCall(cl[[1]], f, list(1))
  expect_identical(ns$.recvReply(cl[[1]]), 2)
  # An error on a worker is a value of class "try-error", raised after the round.
  ns$.sendCall(cl[[1]], function() stop("boom"), list())
  bad <- ns$.recvReply(cl[[1]])
  expect_s3_class(bad, "try-error")
  expect_error(ns$.remoteErrors(list(1, bad)), "one node produced an error: .*boom")
  expect_identical(ns$.remoteErrors(list(1, 2)), list(1, 2))
})

test_that("a cluster of mirai works as parallel's own", {
  # mirai is not a dependency of the package, not even a suggested one:
  # the test runs where it is installed.
  skip_if_not_installed("mirai")
  skip_on_os("windows")
  cl <- getExportedValue("mirai", "make_cluster")(2)
  on.exit(getExportedValue("mirai", "stop_cluster")(cl))
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  parallel::clusterCall(cl, setPaths, .libPaths())
  expect_false(ns$.socketNodes(cl))
  calls <- list(
    getARL = function(cl) getARL(6.5, 1, p5, nRep = 2500, cl = cl),
    hSearch = function(cl) hSearch(1, p5, arl0 = 50, nRep = 2500, cl = cl, progress = FALSE),
    delayProfile = function(cl) suppressWarnings(
      delayProfile(6.5, 1, p5, shifted, tau = c(0, 10), nRep = 2500, cl = cl)))
  for (name in names(calls)) {
    set.seed(3)
    theirs <- calls[[name]](cl)
    set.seed(3)
    expect_identical(theirs, calls[[name]](workers(2)), info = name)
  }
})

# Stopped here rather than left to the finalizer: by the time a collection
# runs it, R has already closed the workers' connections as unused.
stopClusters(clusters)

test_that("an adjusted design whose plug-in search makes extra runs keeps its runs on the cluster", {
  # The plug-in search resolves a jump below its target with extra runs, a
  # run set of their own, and the adjusted design then climbs the plug-in
  # runs on: workers that kept one run set had lost them ("has no run set
  # for this search").
  p0 <- c(good = 0.7, fair = 0.2, poor = 0.1)
  set.seed(1)
  ref <- factor(sample(names(p0), 300, TRUE, p0), levels = names(p0))
  adj <- lapply(1:2, function(n) {
    set.seed(9)
    hSearch(0.5, reference = ref, arl0 = 100, nRep = 2000, nBoot = 100,
            cl = workers(n), progress = FALSE)
  })
  expect_gt(adj[[1]]$extraRuns, 0L)
  expect_gt(adj[[1]]$h, adj[[1]]$hPlugin)
  expect_identical(adj[[2]], adj[[1]])
})

test_that("workers keep the run sets the session holds and drop those it let go of", {
  cl <- workers(1)
  held <- function() parallel::clusterCall(cl, onWorker(function() {
    ls(dorvik:::.workerStore, all.names = TRUE)
  }))[[1]]
  # This cluster's jobs let go of, not yet dropped on its workers.
  gone <- function() sum(names(ns$.clusterGone$tokens) == ns$.clusterKey(cl))
  invisible(gc())    # earlier tests' run sets, let go of, are dropped below
  set.seed(3)
  a <- ns$.runs(1, p5, p5, 0L, 10L, cl = cl)
  b <- ns$.runs(1, p5, p5, 0L, 10L, cl = cl)
  expect_length(held(), 2L)
  # Both stay usable: a continuation of the first after the second's setup.
  expect_gt(a$continue(2), 0)
  rm(a)
  invisible(gc())
  expect_identical(gone(), 1L)
  c3 <- ns$.runs(1, p5, p5, 0L, 10L, cl = cl)
  expect_identical(gone(), 0L)
  expect_length(held(), 2L)
  expect_gt(b$continue(2), 0)
  expect_gt(c3$continue(2), 0)
  rm(b, c3)
  invisible(gc())
  # An estimate stopped half-way is let go of too, and dropped at the next call.
  set.seed(4)
  expect_error(ns$.arlCluster(cl, 4, 1, c(0.5, 0.6), c(0.5, 0.6), 10L, 0L), "probability sum")
  expect_identical(gone(), 1L)
  getARL(4, 1, p5, nRep = 10, cl = cl)
  expect_identical(held(), character(0))

  # At most .storeMax entries, the oldest dropped first; unknown tokens
  # to drop are ignored.
  setup <- function(token) {
    ns$.workerRunsSetup(list(list(index = 1L, size = 2L, seed = NULL, offset = 0L)),
                        token, 1, p5, p5, 0L, 1L, 100L, where = "here")
  }
  clear <- function() rm(list = ls(ns$.workerStore, all.names = TRUE), envir = ns$.workerStore)
  clear()
  tokens <- sprintf("t%02d", seq_len(ns$.storeMax + 1L))
  for (t in tokens) setup(t)
  expect_setequal(ls(ns$.workerStore), tokens[-1L])
  expect_identical(ns$.storeDrop(c(tokens[3L], "unknown")), 1L)
  setup("u")
  expect_setequal(ls(ns$.workerStore), c(tokens[-c(1L, 3L)], "u"))
  expect_error(ns$.workerRunSet(tokens[1L], "worker w"), "the worker has no run set")
  # Through the stub, the same error names the worker's host.
  expect_error(ns$.workerCall(".workerRunsSums", character(0), "worker w",
                              list(token = tokens[1L], h = 1)),
               "on worker w: the worker has no run set for this search")
  expect_error(ns$.workerOp("get"), "'get' is not a worker operation")
  clear()
})

test_that("after a time limit in any clustered function the next call works", {
  # Each call takes well over the limit on 2 workers; the limit may fall
  # while the session waits, reads a large reply, or works between rounds.
  # Whatever it found, the next call collects what the workers still owe
  # and gives what a fresh cluster gives.
  cl <- newCluster(2)
  fresh <- newCluster(2)
  on.exit({
    setTimeLimit(cpu = Inf, elapsed = Inf)
    parallel::stopCluster(cl)
    parallel::stopCluster(fresh)
  }, add = TRUE)
  set.seed(1)
  ref <- factor(sample(c("a", "b", "c"), 200, TRUE, c(.6, .3, .1)), levels = c("a", "b", "c"))
  calls <- list(
    getARL = quote(getARL(10, 1, p5, nRep = 150000, cl = cl)),
    arlProfile = quote(arlProfile(9, 1, p5, rbind(p5, shifted), nRep = 150000, cl = cl)),
    arlCurve = quote(arlCurve(1, p5, hMax = 10, nRep = 150000, cl = cl)),
    delayProfile = quote(delayProfile(9, 1, p5, shifted, tau = c(0, 50, 200), nRep = 2e5,
                                      cl = cl)),
    hSearch = quote(hSearch(1, p5, arl0 = 1000, nRep = 80000, cl = cl, progress = FALSE)),
    kSearch = quote(kSearch(p5, shifted, arl0 = 500, kValues = c(0.5, 1), nRep = 40000,
                            cl = cl, progress = FALSE)),
    adjusted = quote(hSearch(0.5, reference = ref, arl0 = 200, nRep = 40000, nBoot = 400,
                             cl = cl, progress = FALSE)),
    chartGuarantee = quote(chartGuarantee(12, 0.5, ref, nBoot = 400, nRepBoot = 1000,
                                          cl = cl, progress = FALSE)),
    referenceSize = quote(referenceSize(0.5, c(.6, .3, .1), m = 100, arl0 = 100, nRep = 4000,
                                        nSamples = 10, cl = cl, progress = FALSE)))
  after <- function(cl) {
    set.seed(8)
    getARL(4, 1, p5, nRep = 3000, cl = cl)
  }
  want <- after(fresh)
  for (name in names(calls)) {
    set.seed(7)
    expect_error(suppressMessages(suppressWarnings({
      setTimeLimit(elapsed = 0.4, transient = TRUE)
      eval(calls[[name]])
    })), "elapsed time limit", info = name)
    setTimeLimit(cpu = Inf, elapsed = Inf)
    got <- tryCatch(suppressMessages(after(cl)), error = conditionMessage)
    expect_identical(got, want, info = name)
  }
})
