# An R error or an interrupt inside the engine's continuation: the generator
# state stored is the one after the last draw, the run set stays usable, and
# nothing leaks.

test_that("a refused probability vector stores the state after the last draw", {
  p0 <- c(0.5, 0.5)
  set.seed(99)
  # Five draws from p0 before tau, then p1 is refused by the draw.
  rs <- ns$.runsNew(0.5, p0, c(0.5, 0.75), 5L, 1L)
  expect_error(ns$.runsContinue(rs, 1e9), "probability sum should be 1")
  after <- .Random.seed
  set.seed(99)
  for (i in 1:5) rmultinom(1, 1, p0)
  expect_identical(after, .Random.seed)
  expect_identical(ns$.runsObservations(rs), 5)
})

test_that("an interrupted continuation leaves a consistent run set", {
  skip_on_cran()
  p0 <- c(0.5, 0.5)
  # A time limit stops a long continuation at an interrupt check; the run
  # being continued is saved, so continuing it again finishes the same runs
  # as one uninterrupted continuation on the same stream.
  set.seed(5)
  rs <- ns$.runsNew(0.01, p0, p0, 0L, 2000L)  # 2000 capped runs, 5e7 draws
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  expect_error({
    setTimeLimit(elapsed = 0.2, transient = TRUE)
    ns$.runsContinue(rs, 1e9)
  }, "time limit")
  expect_lt(ns$.runsObservations(rs), 2000 * 25001)
  setTimeLimit(cpu = Inf, elapsed = Inf)
  ns$.runsContinue(rs, 1e9)
  set.seed(5)
  whole <- ns$.runsNew(0.01, p0, p0, 0L, 2000L)
  ns$.runsContinue(whole, 1e9)
  expect_identical(ns$.runsRecords(rs), ns$.runsRecords(whole))
  expect_identical(ns$.runsObservations(rs), ns$.runsObservations(whole))
})

rssMiB <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE))) / 1024
}

test_that("run sets are freed with their R objects, also after errors", {
  skip_if_not(file.exists("/proc/self/status"))
  d <- 20000L
  p0 <- rep(1 / d, d)
  bad <- rep(2 / d, d)
  # 500 runs of 20000 categories: about 160 MB of state per run set.
  make <- function() {
    rs <- ns$.runsNew(0.5, p0, bad, 2L, 500L)
    try(ns$.runsContinue(rs, 1), silent = TRUE)
  }
  for (i in 1:2) make()
  invisible(gc())
  before <- rssMiB()
  for (i in 1:15) { make(); invisible(gc()) }
  # A leak would be about 2.4 GB here.
  expect_lt(rssMiB() - before, 400)
})
