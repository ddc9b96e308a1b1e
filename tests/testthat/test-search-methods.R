# print() and plot() of hSearch() and kSearch() results.

test_that("print() of an hSearch result is the native report of its values", {
  out <- runChild(c(
    "library(dorvik)",
    "set.seed(201)",
    "x <- hSearch(1, rep(0.2, 5), arl0 = 40, nRep = 100, progress = FALSE)",
    "hist <- x$history",
    "cat('NATIVE\\n')",
    "invisible(.C('printhResults', x$arl0, x$h, hist$h, hist$arl0,",
    "             nrow(hist), x$Lh, x$Uh, PACKAGE = 'dorvik'))",
    "cat('PRINT\\n')",
    "v <- withVisible(print(x))",
    "cat('AUTOPRINT\\n')",
    "x",
    "cat('END', v$visible, identical(v$value, x), nrow(hist),",
    "    sprintf('%.4f', x$h), sprintf('%.5f', hist$h[nrow(hist)]), '\\n')"
  ))
  sec <- printSections(out)
  native <- sec$native
  end <- sec$end
  expect_identical(end[2:3], c("FALSE", "TRUE"))
  # the native report, then the standard errors it has no room for
  n <- length(native)
  expect_identical(sec$printed[seq_len(n)], native)
  expect_identical(sec$autoprinted, sec$printed)
  expect_match(sec$printed[n + 1L], "^Standard errors: arl0 [0-9.]+$")
  expect_match(paste(sec$printed[-seq_len(n + 1L)], collapse = " "),
               "^SE of arl0 at the search history's levels: 0, ")
  expect_true("     hSearch Procedure" %in% native)
  expect_true(any(native == sprintf("%12s = %s ", "h", end[5])))
  # One history row per probe, after the header line.
  header <- which(grepl("^ +h +arl0 $", native))
  expect_length(header, 1L)
  rows <- native[(header + 1):length(native)]
  rows <- rows[nzchar(rows)]
  expect_length(rows, as.integer(end[4]))
  expect_match(rows[length(rows)], paste0("^ *", end[6], " "))
})

test_that("print() of a kSearch result is the native report, arl0 before arl1", {
  out <- runChild(c(
    "library(dorvik)",
    "set.seed(202)",
    "x <- kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15), arl0 = 30,",
    "             kValues = c(0.9, 0.3), nRep = 100, progress = FALSE)",
    "cat('PRINT\\n')",
    "v <- withVisible(print(x))",
    "cat('END', v$visible, identical(v$value, x), sprintf('%.2f', x$arl0),",
    "    sprintf('%.2f', x$arl1), sprintf('%.4f', x$k), '\\n')"
  ))
  start <- match("PRINT", out)
  endLine <- grep("^END", out)
  expect_false(is.na(start))
  expect_length(endLine, 1L)
  report <- out[(start + 1):(endLine - 1)]
  end <- strsplit(out[endLine], " ")[[1]]
  expect_identical(end[2:3], c("FALSE", "TRUE"))
  expect_true("     kSearch Procedure" %in% report)
  expect_true("Search History (sorted by 'k'):" %in% report)
  expect_true(any(report == sprintf("%12s = %s ", "arl0", end[4])))
  expect_true(any(report == sprintf("%12s = %s ", "arl1", end[5])))
  expect_true(any(report == sprintf("%12s = %s ", "k", end[6])))
  # The history rows in increasing k.
  rows <- grep("^ +0\\.[0-9]{4} ", report, value = TRUE)
  expect_identical(as.numeric(sub("^ +([0-9.]+) .*", "\\1", rows)), c(0.3, 0.9))
})

test_that("print() of a kSearch result says its results are the fresh runs', not the history's row", {
  set.seed(3)
  ks <- suppressWarnings(kSearch(c(a = 0.5, b = 0.3, c = 0.2), c(a = 0.3, b = 0.3, c = 0.4),
                                 arl0 = 50, kValues = c(0.2, 0.5), nRep = 300,
                                 progress = FALSE))
  expect_true(ks$fresh)
  row <- ks$history[ks$history$k == ks$k, ]
  expect_false(isTRUE(all.equal(c(ks$h, ks$arl1), c(row$h, row$arl1))))
  out <- paste(capture.output(print(ks)), collapse = " ")
  expect_match(out, sprintf("Note: the results are from fresh runs at the allowance picked, k = %s;",
                            format(ks$k)), fixed = TRUE)
  # without fresh runs (a result whose pick was not run again) no such note
  plain <- ks
  plain$fresh <- FALSE
  expect_no_match(paste(capture.output(print(plain)), collapse = " "), "fresh runs")
})

test_that("plot() draws the searches on base graphics and returns invisibly", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(203)
  x <- suppressWarnings(quietH(1, rep(0.2, 5), arl0 = 40, nRep = 100))
  v <- withVisible(plot(x))
  expect_false(v$visible)
  expect_identical(v$value, x)
  # ARL on a log scale, the target inside the drawn range.
  expect_true(par("ylog"))
  expect_true(log10(x$target) >= par("usr")[3] && log10(x$target) <= par("usr")[4])

  set.seed(204)
  y <- suppressWarnings(kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15),
                                arl0 = 30, kValues = c(0.3, 0.9), nRep = 100,
                                progress = FALSE))
  v <- withVisible(plot(y))
  expect_false(v$visible)
  expect_identical(v$value, y)
  # arl1 and the in-control ARLs on a log scale, the target inside it
  expect_true(par("ylog"))
  expect_true(log10(y$target) >= par("usr")[3] && log10(y$target) <= par("usr")[4])
  expect_true(min(y$history$k) >= par("usr")[1] && max(y$history$k) <= par("usr")[2])
  # Error bars and a flagged allowance that cannot reach the target draw too.
  set.seed(205)
  z <- suppressWarnings(kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15),
                                arl0 = 60, kValues = c(0.3, 1), nRep = 200,
                                Uh = 6, progress = FALSE))
  expect_false(z$history$reached[1])
  expect_identical(withVisible(plot(z))$visible, FALSE)
  # A search across a true step marks it.
  set.seed(206)
  w <- suppressWarnings(quietH(1, rep(1 / 3, 3), arl0 = 370, nRep = 300))
  expect_identical(w$status, "step")
  expect_identical(withVisible(plot(w))$visible, FALSE)
})

test_that("print() of a partial search says NA, not nan, and what is missing", {
  set.seed(1)
  x <- suppressWarnings(hSearch(1, rep(0.2, 5), arl0 = 40, nRep = 100, progress = FALSE))
  # as an interrupt leaves it: levels reached, no h
  x[c("h", "arl0", "SE")] <- NA_real_
  x$status <- "interrupted"
  out <- capture.output(print(x))
  expect_true(all(c("           h = NA ", "        arl0 = NA ") %in% out))
  expect_false(any(grepl("nan", out, fixed = TRUE)))
  expect_match(paste(out, collapse = " "), "Note: the search stopped before it found h, so h and arl0 are NA")
  expect_false(any(grepl("^Standard errors:", out)))

  set.seed(202)
  y <- suppressWarnings(kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15), arl0 = 30,
                                kValues = c(0.3, 0.9), nRep = 100, progress = FALSE))
  out <- capture.output(print(y))
  # the SEs of the values reported: the fresh runs' arl0 and arl1
  expect_true(sprintf("Standard errors: arl0 %s, arl1 %s",
                      format(y$SE0, digits = 4),
                      format(y$SE1, digits = 4)) %in% out)
  expect_match(out, sprintf("^ +0.3 +%s +%s$", format(y$history$SE0[1L], digits = 4),
                            format(y$history$SE1[1L], digits = 4)), all = FALSE)
  y$status <- "interrupted"
  expect_match(paste(capture.output(print(y)), collapse = " "),
               "stopped after 2 allowances \\(k = 0.3 and 0.9\\); the result is partial")
})
