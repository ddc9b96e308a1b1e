# Searches stopped by an interrupt or an error: the interrupt or error goes
# on (it ends the whole evaluation), and the partial result is kept for
# stoppedSearch().

# Each search takes about 4 s unless stopped; the interrupt comes after 1 s.
loopOfSearches <- c(
  "for (i in 1:3) {",
  "  cat('start', i, '\\n')",
  "  set.seed(i)",
  "  res <- %s(%s, nRep = 20000, progress = FALSE)",
  "  cat('done', i, '\\n')",
  "}")
searchCalls <- list(
  hSearch = "1, rep(0.2, 5), arl0 = 3000, method = 'runs'",
  kSearch = "rep(0.2, 5), c(0.4, rep(0.15, 4)), arl0 = 3000, kValues = c(0.5, 1)")

test_that("an interrupt ends a loop of searches; the partial search is kept", {
  skip_on_os("windows")
  for (fun in names(searchCalls)) {
    loop <- sprintf(loopOfSearches, fun, searchCalls[[fun]])
    # Caught by the caller: the loop ends at once, and stoppedSearch() has
    # the search as the interrupt left it.
    res <- runChildAny(c(
      "library(dorvik)", selfInterrupt(1),
      "caught <- tryCatch({", loop, "'ran on'}, interrupt = function(e) 'caught')",
      "s <- stoppedSearch()",
      "cat('END', caught, class(s), s$stoppedBy, '\\n')"))
    out <- res$out
    expect_true("start 1 " %in% out, label = fun)
    expect_false(any(grepl("^(done|start 2)", out)), label = fun)
    if (fun == "hSearch") {
      expect_true("END caught dorvikHSearch dorvikSearch interrupted " %in% out)
      expect_true(any(grepl(paste0(
        "^hSearch\\(\\) interrupted: no h was found; the [0-9]+ levels so far ",
        ".*stoppedSearch\\(\\) returns it"), out)))
    } else {
      # Interrupted in its first allowance: nothing done to keep.
      expect_true("END caught NULL " %in% out)
    }
    # Not caught: the script ends there, as on any interrupt.
    res <- runChildAny(c("library(dorvik)", selfInterrupt(1), loop,
                         "cat('after the loop\\n')"))
    expect_false(is.null(res$status), label = fun)
    expect_false(any(grepl("^(done|start 2|after the loop)", res$out)), label = fun)
  }
})

test_that("a time limit inside kSearch() ends it with that error", {
  p1 <- c(0.4, rep(0.15, 4))
  # The grid's searches, counted: the error must not be taken for one
  # allowance's failure and the grid go on.
  calls <- new.env()
  calls$n <- 0L
  suppressMessages(trace(".hSearchRun", bquote(
    assign("n", .(calls)$n + 1L, envir = .(calls))), where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(".hSearchRun", where = ns)), add = TRUE)
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  g <- function() {
    setTimeLimit(elapsed = 0.5, transient = TRUE)
    kSearch(rep(0.2, 5), p1, arl0 = 3000, kValues = c(0.1, 0.5, 1, 2),
            nRep = 20000, progress = FALSE)
  }
  set.seed(1)
  expect_error(g(), "reached elapsed time limit")
  setTimeLimit(cpu = Inf, elapsed = Inf)
  expect_identical(calls$n, 1L)
})

test_that("an arbitrary error in a later allowance ends kSearch(); the allowances done are kept", {
  calls <- new.env()
  calls$n <- 0L
  suppressMessages(trace(".hSearchRun", bquote({
    assign("n", .(calls)$n + 1L, envir = .(calls))
    if (.(calls)$n == 2L) stop("a fault of the second allowance")
  }), where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(".hSearchRun", where = ns)), add = TRUE)
  set.seed(2)
  expect_error(
    expect_message(kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15), arl0 = 30,
                           kValues = c(0.3, 0.6, 1), nRep = 150,
                           progress = FALSE),
                   "kSearch\\(\\) stopped by an error .*the allowance k = 0.3 done so far is kept"),
    "a fault of the second allowance")
  expect_identical(calls$n, 2L)
  s <- stoppedSearch()
  expect_identical(class(s), c("dorvikKSearch", "dorvikSearch"))
  expect_identical(s$status, "interrupted")
  expect_identical(s$history$k, 0.3)
  expect_identical(s$k, 0.3)
  expect_match(s$stoppedBy, "a fault of the second allowance")
  # The grid's own answer is no stop half-way: nothing is kept for it.
  assign("result", NULL, envir = ns$.stopped)
  expect_error(kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15), arl0 = 100,
                       kValues = c(0.3, 1), nRep = 50, Uh = 2, progress = FALSE),
               "no allowance of 'kValues'")
  expect_null(stoppedSearch())
})

test_that("a search stopped by an error keeps the class of its kind", {
  suppressMessages(trace(".hSearchRun", quote(stop("a fault at the start")),
                         where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(".hSearchRun", where = ns)), add = TRUE)
  cases <- list(
    list(args = list(arl0 = 50), class = c("dorvikHSearch", "dorvikSearch")),
    list(args = list(within = 20, alpha = 0.1),
         class = c("dorvikAlarmSearch", "dorvikHSearch", "dorvikSearch")))
  for (cs in cases) {
    assign("result", NULL, envir = ns$.stopped)
    expect_error(suppressMessages(do.call(hSearch, c(list(0.5, c(0.6, 0.3, 0.1),
                                                          nRep = 100, progress = FALSE),
                                                     cs$args))),
                 "a fault at the start")
    s <- stoppedSearch()
    expect_identical(class(s), cs$class)
    expect_identical(s$status, "interrupted")
    # Drawn as a search without a curve yet, whatever its kind.
    pdf(NULL)
    expect_no_error(plot(s))
    dev.off()
  }
})
