# The three report printers write through C stdio to the process's standard
# output, which capture.output() and sink() do not see. Each case therefore
# runs in a child R process whose standard output goes to a file; the file is
# read back as raw bytes, so trailing spaces and blank lines compare exactly.
# Every case whose values a result object can hold is also printed with
# print() through R's output, which must give the same bytes.

# Runs .C(name, <args>) in a child R that finds the same installed package as
# this process (NAOK: non-finite values are passed through); returns the
# child's standard output as one string.
runReport <- function(name, args) {
  argsFile <- tempfile(fileext = ".rds")
  outFile <- tempfile(fileext = ".out")
  errFile <- tempfile(fileext = ".err")
  on.exit(unlink(c(argsFile, outFile, errFile)))
  saveRDS(list(name = name, args = args), argsFile)
  code <- sprintf(paste(
    'invisible(loadNamespace("dorvik"))',
    'a <- readRDS(%s)',
    'invisible(do.call(.C, c(list(a$name), a$args, NAOK = TRUE, PACKAGE = "dorvik")))',
    sep = "; "), deparse(argsFile))
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c("--vanilla", "-e", shQuote(code)),
                    stdout = outFile, stderr = errFile,
                    env = paste0("R_LIBS=", shQuote(libs)))
  err <- readLines(errFile, warn = FALSE)
  expect_equal(status, 0, info = paste(err, collapse = "\n"))
  expect_identical(err, character(0))
  rawToChar(readBin(outFile, "raw", n = file.size(outFile)))
}

# What print() of a result writes through R's output, as raw bytes: sunk
# into a file, so every byte R writes is kept.
printedBytes <- function(x) {
  path <- tempfile(fileext = ".out")
  on.exit(unlink(path))
  con <- file(path, open = "wb")
  sink(con)
  tryCatch(print(x), finally = {
    sink()
    close(con)
  })
  rawToChar(readBin(path, "raw", n = file.size(path)))
}

# The result objects of getARL(), hSearch() and kSearch() that hold the
# values a printer is given, from the printer's arguments in their .C order
# (only the fields the print methods read).
asResult <- function(name, args) {
  switch(name,
    printResults = structure(list(ARL = args[[1]], SE = args[[2]]),
                             class = "dorvikARL"),
    printhResults = structure(list(
      arl0 = args[[1]], h = args[[2]], Lh = args[[6]], Uh = args[[7]],
      history = data.frame(h = args[[3]], arl0 = args[[4]])),
      class = "dorvikHSearch"),
    printkResults = structure(list(
      k = args[[5]], h = args[[6]], arl1 = args[[7]], arl0 = args[[8]],
      history = data.frame(k = args[[1]], h = args[[2]], arl0 = args[[3]],
                           arl1 = args[[4]])),
      class = "dorvikKSearch"))
}

# The native printer's output for args, checked to be what print() of the
# same values writes through R's output, byte for byte. Only for histories
# of nHistory rows, the only ones a result holds.
nativeAndPrinted <- function(name, args, label) {
  native <- runReport(name, args)
  expect_identical(printedBytes(asResult(name, args)), rWritten(native, args),
                   info = label)
  native
}

# The native text as print() writes it for R users: a non-finite value as R
# writes it (NA, or NaN where no value is NA; Inf), right-aligned in the
# printer's field; getARL's report is left as it is.
rWritten <- function(text, args) {
  if (!grepl("Search Procedure", text)) return(text)
  values <- unlist(args)
  na <- if (any(is.na(values) & !is.nan(values)) || !any(is.nan(values))) "NA" else "NaN"
  lines <- strsplit(text, "\n", fixed = TRUE)[[1]]
  for (i in seq_along(lines)) {
    cells <- regmatches(lines[i], gregexpr("[^ ]+|[ ]+", lines[i]))[[1]]
    bad <- cells %in% c("nan", "-nan", "inf", "-inf")
    if (!any(bad)) next
    result <- "=" %in% cells
    for (j in which(bad)) {
      new <- switch(sub("^-", "", cells[j]), nan = na,
                    inf = if (startsWith(cells[j], "-")) "-Inf" else "Inf")
      if (!result) {
        width <- nchar(cells[j - 1L]) + nchar(cells[j])
        cells[j - 1L] <- ""
        new <- formatC(new, width = width)
      }
      cells[j] <- new
    }
    lines[i] <- paste(cells, collapse = "")
  }
  paste0(paste(lines, collapse = "\n"), if (endsWith(text, "\n")) "\n" else "")
}

# Expected text from the layout: banner block, "Results:", result lines, the
# optional history block, closing blank line. Numbers are given as the text
# they must print as; pad() right-aligns a text in the 12-character field.
pad <- function(text) formatC(text, width = 12)
rule <- strrep("-", 26)
resultLine <- function(label, value) paste0(pad(label), " = ", value, " \n")
headerLine <- function(labels) paste0(paste0(pad(labels), collapse = ""), " \n")
rowLine <- function(cells) paste0(paste0(pad(cells), collapse = ""), "\n")
reportText <- function(banner, results, title = NULL, header = NULL,
                        rows = character(0)) {
  history <- if (is.null(title)) "" else
    paste0("\n", title, "\n\n", header, paste0(rows, collapse = ""))
  paste0("\n", rule, "\n", banner, "\n", rule, "\n\n", "Results:\n\n",
         paste0(results, collapse = ""), history, "\n")
}

getARLText <- function(arl, se) {
  reportText("     getARL Procedure",
              c(resultLine("ARL", arl), resultLine("SE", se)))
}
hSearchText <- function(h, arl0, lh, uh, rows) {
  reportText("     hSearch Procedure",
              c(resultLine("h", h), resultLine("arl0", arl0),
                resultLine("Lh", lh), resultLine("Uh", uh)),
              "Search History:", headerLine(c("h", "arl0")), rows)
}
kSearchText <- function(k, h, arl0, arl1, rows) {
  reportText("     kSearch Procedure",
              c(resultLine("k", k), resultLine("h", h),
                resultLine("arl0", arl0), resultLine("arl1", arl1)),
              "Search History (sorted by 'k'):",
              headerLine(c("k", "h", "arl0", "arl1")), rows)
}

# Quiet NaNs with a known sign bit (R's own NaN may carry either sign).
nanPlus <- readBin(as.raw(c(0x7f, 0xf8, 0, 0, 0, 0, 0, 0)), "double",
                    endian = "big")
nanMinus <- readBin(as.raw(c(0xff, 0xf8, 0, 0, 0, 0, 0, 0)), "double",
                     endian = "big")

test_that("the three printers are entry points of the library", {
  for (name in c("printResults", "printhResults", "printkResults"))
    expect_true(is.loaded(name, PACKAGE = "dorvik"), info = name)
})

test_that("printResults prints the getARL report byte for byte", {
  expect_identical(
    nativeAndPrinted("printResults", list(370.25, 3.4567), "370.25"),
    paste0("\n--------------------------\n     getARL Procedure\n",
           "--------------------------\n\nResults:\n\n",
           "         ARL = 370.2500 \n", "          SE = 3.457 \n", "\n"))
})

test_that("printResults renders rounding, negative and non-finite values", {
  cases <- list(
    list(args = list(2.99996, 9.9996), arl = "3.0000", se = "10.000"),
    list(args = list(-12.5, -0.00004), arl = "-12.5000", se = "-0.000"),
    list(args = list(Inf, -Inf), arl = "inf", se = "-inf"),
    list(args = list(nanPlus, nanMinus), arl = "nan", se = "-nan")
  )
  for (cs in cases) {
    expect_identical(nativeAndPrinted("printResults", cs$args, cs$arl),
                     getARLText(cs$arl, cs$se),
                     info = paste(cs$arl, cs$se))
  }
})

test_that("printhResults with an empty history prints the header and no row", {
  expect_identical(
    nativeAndPrinted("printhResults",
                     list(370.5, 2.5, double(0), double(0), 0L, 1, 4),
                     "empty history"),
    paste0("\n--------------------------\n     hSearch Procedure\n",
           "--------------------------\n\nResults:\n\n",
           "           h = 2.5000 \n", "        arl0 = 370.500 \n",
           "          Lh = 1.00 \n", "          Uh = 4.00 \n",
           "\nSearch History:\n\n", "           h        arl0 \n", "\n"))
})

test_that("printhResults prints one row per history entry, in given order", {
  cases <- list(
    list(name = "one row",
         args = list(370.456, 0.123456, 0.123456, 370.456, 1L, 0.1, 0.2),
         results = c("0.1235", "370.456", "0.10", "0.20"),
         rows = "     0.12346      370.46\n"),
    list(name = "unsorted rows, rounding and a negative h",
         args = list(99.9996, 2.999996, c(3.5, 2.999996, -0.25),
                     c(512.3449, 99.996, 7), 3L, -1.006, 10),
         results = c("3.0000", "100.000", "-1.01", "10.00"),
         rows = c(rowLine(c("3.50000", "512.34")),
                  rowLine(c("3.00000", "100.00")),
                  rowLine(c("-0.25000", "7.00")))),
    list(name = "nHistory shorter than the vectors",
         args = list(1, 2, c(1, 2, 3), c(10, 20, 30), 2L, 3, 4),
         results = c("2.0000", "1.000", "3.00", "4.00"),
         rows = c(rowLine(c("1.00000", "10.00")),
                  rowLine(c("2.00000", "20.00")))),
    list(name = "negative nHistory",
         args = list(1, 2, 5, 6, -1L, 3, 4),
         results = c("2.0000", "1.000", "3.00", "4.00"),
         rows = character(0)),
    list(name = "non-finite values",
         args = list(Inf, nanPlus, c(Inf, -Inf), c(nanMinus, Inf),
                     2L, -Inf, nanPlus),
         results = c("nan", "inf", "-inf", "nan"),
         rows = c(rowLine(c("inf", "-nan")), rowLine(c("-inf", "inf"))))
  )
  for (cs in cases) {
    r <- cs$results
    whole <- cs$args[[5]] == length(cs$args[[3]])
    out <- if (whole) nativeAndPrinted("printhResults", cs$args, cs$name) else
      runReport("printhResults", cs$args)
    expect_identical(out, hSearchText(r[1], r[2], r[3], r[4], cs$rows),
                     info = cs$name)
  }
})

test_that("printkResults prints arl0 from its 8th argument, arl1 from its 7th", {
  out <- nativeAndPrinted("printkResults",
                          list(c(1, 0.5), c(4, 3), c(370, 200), c(9, 12),
                               0.5, 3, 11.11, 222.22, 2L), "arl0 and arl1")
  expect_identical(out, paste0(
    "\n--------------------------\n     kSearch Procedure\n",
    "--------------------------\n\nResults:\n\n",
    "           k = 0.5000 \n", "           h = 3.000 \n",
    "        arl0 = 222.22 \n", "        arl1 = 11.11 \n",
    "\nSearch History (sorted by 'k'):\n\n",
    "           k           h        arl0        arl1 \n",
    "      1.0000       4.000      370.00        9.00\n",
    "      0.5000       3.000      200.00       12.00\n", "\n"))
})

test_that("printkResults renders its history columns with their decimals", {
  cases <- list(
    list(name = "empty history",
         args = list(double(0), double(0), double(0), double(0),
                     0.25, 1.5, 4, 300, 0L),
         results = c("0.2500", "1.500", "300.00", "4.00"),
         rows = character(0)),
    list(name = "rounding, negative and non-finite cells",
         args = list(c(0.99996, -2), c(1.9996, nanPlus), c(-5.5551, Inf),
                     c(0.004, -Inf), -0.75, 12.3456, -Inf, nanMinus, 2L),
         results = c("-0.7500", "12.346", "-nan", "-inf"),
         rows = c(rowLine(c("1.0000", "2.000", "-5.56", "0.00")),
                  rowLine(c("-2.0000", "nan", "inf", "-inf"))))
  )
  for (cs in cases) {
    r <- cs$results
    expect_identical(nativeAndPrinted("printkResults", cs$args, cs$name),
                     kSearchText(r[1], r[2], r[3], r[4], cs$rows),
                     info = cs$name)
  }
})

test_that("the engine's report routine refuses values that do not fit the layout", {
  report <- dorvik:::.reportText
  expect_error(report("getARL", 1), "length 2")
  expect_error(report("hSearch", 1:3, list(1, 2)), "length 4")
  expect_error(report("hSearch", 1:4, list(1)), "2 columns")
  expect_error(report("hSearch", 1:4, list(1, c(2, 3))), "one length")
  expect_error(.Call(dorvik:::C_dorvik_report_text$address, "kSearch",
                     as.double(1:4), list(1, 2, 3, 4L)), "double vectors")
  expect_error(report("getARL", 1:2, list(1)), "0 columns")
  expect_error(report("report", 1:2), "\"getARL\", \"hSearch\" or \"kSearch\"")
})
