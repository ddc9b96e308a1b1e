# Shared fixtures for the search tests.

# hSearch() without its progress bar.
quietH <- function(...) hSearch(..., progress = FALSE)

# Runs R code in a child Rscript with this session's library paths and
# returns its standard output lines (the native reports are written with C
# stdio, which capture.output() does not see).
runSearchChild <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("--vanilla", shQuote(script)), stdout = TRUE,
                 stderr = FALSE, env = paste0("R_LIBS=", shQuote(libs)))
  expect_null(attr(out, "status"))
  out
}
