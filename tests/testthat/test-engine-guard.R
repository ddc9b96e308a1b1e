# A C++ exception inside one of the engine's routines is an R error, raised
# once the routine's C++ objects are destroyed (src/glue/guard.h); an R
# error raised by the routine passes as it is. Without the guard an
# exception reaching R's C code would end the session.

test_that("an exception of any kind becomes an R error after the routine's objects are gone", {
  probe <- guardProbe()
  cases <- data.frame(
    kind = c(1L, 2L, 3L, 5L, 4L),
    message = c("a runtime error from the routine", "out of memory",
                "an unknown C++ exception", "vector", "an R error from the routine"),
    destroyed = c(1L, 1L, 1L, 1L, 0L))
  for (i in seq_len(nrow(cases))) {
    before <- .Call(probe$destroyed)
    err <- tryCatch(.Call(probe$throw, cases$kind[i]), error = identity)
    expect_s3_class(err, "simpleError")
    expect_match(conditionMessage(err), cases$message[i], fixed = TRUE, label = cases$kind[i])
    expect_identical(.Call(probe$destroyed) - before, cases$destroyed[i], label = cases$kind[i])
  }
  # and a routine that throws nothing returns its value, its object destroyed
  before <- .Call(probe$destroyed)
  expect_identical(.Call(probe$throw, 0L), 0L)
  expect_identical(.Call(probe$destroyed) - before, 1L)
})

test_that("a run set too large for memory is refused with an R error", {
  # ASan's operator new reports a failed allocation and ends the process
  # instead of throwing std::bad_alloc, so the sanitized suite leaves it out.
  skip_if(nzchar(Sys.getenv("ASAN_OPTIONS")), "operator new does not throw under ASan")
  p0 <- rep(1e-6, 1e6)
  expect_error(ns$.runsNew(0.5, p0, p0, 0L, .Machine$integer.max),
               sprintf("a run set of %d runs: out of memory", .Machine$integer.max),
               fixed = TRUE)
  # the session goes on
  set.seed(1)
  expect_gt(getARL(3, 0.5, c(0.5, 0.5), nRep = 20)$ARL, 0)
})
