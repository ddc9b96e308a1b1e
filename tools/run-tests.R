# Runs every testthat test against the installed package and closes with one
# "N passed, N failed, N skipped" line; exits non-zero on any failure.
library(testthat)
library(dorvik)
Sys.setenv(NOT_CRAN = "true")   # run the long-call tests too
res <- as.data.frame(test_dir("tests/testthat", package = "dorvik",
                              load_package = "installed",
                              reporter = "progress", stop_on_failure = FALSE))
failed <- sum(res$failed) + sum(res$error)
cat(sprintf("\n%d passed, %d failed, %d skipped\n",
            sum(res$passed), failed, sum(res$skipped)))
if (failed > 0 || sum(res$passed) == 0) quit(status = 1)
