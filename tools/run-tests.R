# Runs every testthat test against the installed package and closes with one
# "N passed, N failed, N skipped" line; exits non-zero on any failure.
library(testthat)
library(dorvik)
Sys.setenv(NOT_CRAN = "true")   # run the long-call tests too
# In a terminal testthat's progress reporter redraws one line in place; in a
# log (CI, make test > file) it would write a line per redraw, so there a
# line per test file, and every failure, warning and skip in full at the end.
reporter <- if (isatty(stdout()) && Sys.getenv("TERM") != "dumb") {
  ProgressReporter$new(show_praise = FALSE)
} else {
  SummaryReporter$new(show_praise = FALSE, omit_dots = TRUE, max_reports = Inf)
}
res <- as.data.frame(test_dir("tests/testthat", package = "dorvik",
                              load_package = "installed",
                              reporter = reporter, stop_on_failure = FALSE))
failed <- sum(res$failed) + sum(res$error)
cat(sprintf("\n%d passed, %d failed, %d skipped\n",
            sum(res$passed), failed, sum(res$skipped)))
if (failed > 0 || sum(res$passed) == 0) quit(status = 1)
