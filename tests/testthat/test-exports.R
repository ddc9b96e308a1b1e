# The shared library exports its four entry points and nothing else.
test_that("the library's dynamic symbol table holds exactly the entry points", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm not available")
  path <- getLoadedDLLs()[["dorvik"]][["path"]]
  out <- system2(nm, c("-D", "--defined-only", shQuote(path)), stdout = TRUE)
  symbols <- sub("^.* [A-Za-z] ", "", out)
  expect_setequal(symbols, c("getARL", "printResults", "printhResults",
                             "printkResults"))
})
