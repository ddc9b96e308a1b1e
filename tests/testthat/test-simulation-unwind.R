# An R error raised by the draw, or an interrupt, unwinds through the entry
# point: the generator state must be the one after the last completed draw,
# and the call's working storage must not leak.

test_that("a refused probability vector stores the state after the last draw", {
  p0 <- c(.5, .5)
  set.seed(99)
  expect_error(callGetARL(h = 1e9, k = 0.5, p0 = p0, p1 = c(.5, .75),
                          nRep = 3, tau = 5),
               "probability sum should be 1")
  after <- .Random.seed
  set.seed(99)
  for (i in 1:5) rmultinom(1, 1, p0)      # the five draws from p0 before tau
  expect_identical(after, .Random.seed)
})

test_that("an error at the very first draw leaves the generator untouched", {
  set.seed(4)
  before <- .Random.seed
  expect_error(callGetARL(h = 3, k = 0.5, p0 = c(.5, .5), p1 = c(.3, .3),
                          nRep = 2))
  expect_identical(.Random.seed, before)
})

rssMiB <- function() {
  status <- readLines("/proc/self/status")
  as.numeric(gsub("[^0-9]", "", grep("^VmRSS:", status, value = TRUE))) / 1024
}

test_that("failing calls with many categories leak no memory", {
  skip_if_not(file.exists("/proc/self/status"))
  d <- 200000L                              # about 7 MB of working storage a call
  p0 <- rep(1 / d, d)
  bad <- rep(2 / d, d)
  fail <- function() try(callGetARL(h = 1e9, k = 0.5, p0 = p0, p1 = bad,
                                    nRep = 1, tau = 2), silent = TRUE)
  for (i in 1:20) fail()                    # warm up the heap
  invisible(gc())
  before <- rssMiB()
  failures <- 0
  for (i in 1:300) failures <- failures + inherits(fail(), "try-error")
  invisible(gc())
  expect_identical(failures, 300)
  # A leak of the working storage would be about 2 GB here.
  expect_lt(rssMiB() - before, 200)
})

# The interrupt check comes once the draws since the last one have covered
# 1e6 categories: every ceiling(1e6 / d) observations. For d = 3 and 1500
# the intervals (333334, 667) share no multiple with 100000 within reach, so
# the replay tells this rule apart from a check every fixed number of
# observations. Dyadic p, so that R's rmultinom replays the draws exactly.
interruptCases <- list(
  list(p = c(.5, .5)),                                   # 500000 observations
  list(p = c(.5, .25, .25)),                             # 333334
  list(p = c(1 - 1499 / 2^16, rep(1 / 2^16, 1499)))      # 667
)

test_that("a time limit stops a long call at an interrupt check", {
  skip_on_cran()
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  for (case in interruptCases) {
    d <- length(case$p)
    interval <- ceiling(1e6 / d)
    set.seed(123)
    expect_error({
      setTimeLimit(elapsed = 0.5, transient = TRUE)
      callGetARL(h = 1e9, k = 0.5, p0 = case$p, nRep = 1e6)
    }, "time limit")
    setTimeLimit(cpu = Inf, elapsed = Inf)
    after <- .Random.seed
    # The state stored is the one after a whole number of intervals.
    set.seed(123)
    found <- 0
    for (i in 1:2000) {
      rmultinom(interval, 1, case$p)
      if (identical(.Random.seed, after)) { found <- i; break }
    }
    expect_gt(found, 0, label = sprintf("intervals replayed for d = %d", d))
  }
})
