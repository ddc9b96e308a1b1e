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

test_that("a time limit stops a long call at an interrupt check", {
  skip_on_cran()
  set.seed(123)
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  expect_error({
    setTimeLimit(elapsed = 1, transient = TRUE)
    callGetARL(h = 1e9, k = 0.5, p0 = c(.5, .5), nRep = 1e6)
  }, "time limit")
  setTimeLimit(cpu = Inf, elapsed = Inf)
  after <- .Random.seed
  # The state stored is the one after a whole number of check intervals of
  # 100000 draws; with p = (1/2, 1/2) each draw is one rbinom(1, 1/2).
  set.seed(123)
  found <- 0
  for (i in 1:2000) {
    rbinom(100000, 1, 0.5)
    if (identical(.Random.seed, after)) { found <- i; break }
  }
  expect_gt(found, 0)
})
