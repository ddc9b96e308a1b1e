# The engine's routines refuse what they cannot finish, before any draw or
# any arithmetic that would overflow.

# The condition message of expr evaluated in a forked child, or NULL if it
# has not ended within `seconds` (the child is then killed): a routine that
# took an infinite level would run on past the cap, and fails here instead
# of hanging the tests.
messageInChild <- function(expr, seconds = 20) {
  job <- parallel::mcparallel(tryCatch({ expr; "no error" }, error = conditionMessage),
                              silent = TRUE)
  res <- parallel::mccollect(job, wait = FALSE, timeout = seconds)
  if (is.null(res)) {
    tools::pskill(job$pid)
    parallel::mccollect(job, wait = FALSE, timeout = 5)
    return(NULL)
  }
  res[[1L]]
}

test_that("a run set is continued only to a finite level", {
  skip_on_os("windows")    # (the child is forked)
  p0 <- c(0.5, 0.3, 0.2)
  for (hMax in list(Inf, NaN, NA_real_, -1)) {
    set.seed(3)
    rs <- ns$.runsNew(0.5, p0, p0, 0L, 20L)
    before <- .Random.seed
    msg <- messageInChild(ns$.runsContinue(rs, hMax))
    expect_match(if (is.null(msg)) "still running after 20 s" else msg,
                 "'hMax' must be a finite double >= 0", label = format(hMax))
    if (is.null(msg)) next
    expect_error(ns$.runsContinue(rs, hMax), "'hMax' must be a finite double >= 0",
                 label = format(hMax))
    expect_identical(.Random.seed, before, label = format(hMax))
    expect_identical(ns$.runsObservations(rs), 0, label = format(hMax))
  }
  # A capped run stops at the cap, however high the finite level.
  set.seed(3)
  rs <- ns$.runsNew(0.5, p0, p0, 0L, 5L, maxRL = 40L)
  ns$.runsContinue(rs, .Machine$double.xmax)
  expect_identical(ns$.runsObservations(rs), 5 * 40)
  expect_identical(ns$.runsTops(rs), rep(Inf, 5))
})

test_that("the curve of more runs than records is refused before anything is sized by nRep", {
  rec <- list(level = c(1, 2, 3), time = c(2L, 3L, 1L), run = c(1L, 1L, 2L))
  for (nRep in c(4L, 10L, .Machine$integer.max)) {
    expect_error(curveFromRecords(rec, nRep = nRep),
                 sprintf("%d runs but 3 records: every run has at least one record", nRep),
                 label = nRep)
  }
  # with as many runs as the records name, the curve is read
  expect_identical(curveFromRecords(rec, nRep = 2L)$hEnd, 2)
  # a run without a record among enough records keeps its own message
  expect_error(curveFromRecords(list(level = c(1, 2, 3), time = 1:3, run = c(1L, 1L, 3L)),
                                nRep = 3L), "run 2 has no record")
})
