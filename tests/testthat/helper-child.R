# Runs R code in a child Rscript with this session's library paths and
# returns its standard output lines: the native reports are written with C
# stdio, which capture.output() does not see.
runChild <- function(code) {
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

# Splits a child's output at the marker lines NATIVE, PRINT, AUTOPRINT and
# the final "END ..." line: the report printed by the entry point itself, by
# print() and by auto-printing, and the END line's words.
printSections <- function(out) {
  marks <- match(c("NATIVE", "PRINT", "AUTOPRINT"), out)
  endLine <- grep("^END", out)
  expect_false(anyNA(marks))
  expect_length(endLine, 1L)
  list(native = out[(marks[1] + 1):(marks[2] - 1)],
       printed = out[(marks[2] + 1):(marks[3] - 1)],
       autoprinted = out[(marks[3] + 1):(endLine - 1)],
       end = strsplit(out[endLine], " ")[[1]])
}

# Runs R code in a child Rscript as runChild() does, but keeps standard
# error (messages, errors) in the output and returns list(out, status): a
# child that R halts, as an uncaught interrupt does, has a status.
runChildAny <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(code, script)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  out <- suppressWarnings(system2(
    file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
    stdout = TRUE, stderr = TRUE, env = paste0("R_LIBS=", shQuote(libs))))
  list(out = as.vector(out), status = attr(out, "status"))
}

# R code for a child that sends itself SIGINT after `after` seconds, as a
# user's Ctrl-C would arrive while it works.
selfInterrupt <- function(after) {
  sprintf("system(sprintf('(sleep %s; kill -INT %%d) &', Sys.getpid()))", after)
}

# A socket cluster of n workers that see this session's library paths.
newCluster <- function(n) {
  cl <- parallel::makeCluster(n)
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  parallel::clusterCall(cl, setPaths, .libPaths())
  cl
}
