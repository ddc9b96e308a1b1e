# print(), summary() and plot() of a getARL() result.

test_that("print() shows the native report, in order, and returns invisibly", {
  out <- runChild(c(
    "library(dorvik)",
    "set.seed(11)",
    "x <- getARL(6, 1, rep(0.2, 5), nRep = 100)",
    "cat('NATIVE\\n')",
    "invisible(.C('printResults', x$ARL, x$SE, PACKAGE = 'dorvik'))",
    "cat('PRINT\\n')",
    "v <- withVisible(print(x))",
    "cat('AUTOPRINT\\n')",
    "x",
    "cat('END', v$visible, identical(v$value, x), sprintf('%.4f', x$ARL), '\\n')"
  ))
  sec <- printSections(out)
  expect_true(length(sec$native) > 3)
  expect_identical(sec$printed, sec$native)
  expect_identical(sec$autoprinted, sec$native)
  expect_identical(sec$end[2:3], c("FALSE", "TRUE"))
  expect_true(any(grepl(paste0("ARL = ", sec$end[4]), sec$native, fixed = TRUE)))
})

# The getARL report of x, line by line, as the layout prescribes.
reportLines <- function(x) {
  rule <- strrep("-", 26)
  c("", rule, "     getARL Procedure", rule, "", "Results:", "",
    sprintf("%12s = %.4f ", "ARL", x$ARL), sprintf("%12s = %.3f ", "SE", x$SE),
    "")
}

test_that("print() writes the report through R's output, where R users see it", {
  set.seed(12)
  x <- quietNearLimit(getARL(6, 1, p0Equal(5), nRep = 50))
  expected <- reportLines(x)
  # capture.output() and sink() see it; no note without capped runs.
  expect_identical(capture.output(print(x)), expected)
  path <- tempfile()
  on.exit(unlink(path))
  sink(path)
  print(x)
  sink()
  expect_identical(readLines(path), expected)
  # So does evaluate, which knitr runs its chunks with, printed or auto-printed.
  skip_if_not_installed("evaluate")
  for (code in c("print(x)", "x")) {
    res <- evaluate::evaluate(code, envir = environment(), new_device = FALSE)
    outputs <- unlist(Filter(is.character, res))
    expect_identical(paste(outputs, collapse = ""),
                     paste0(paste(expected, collapse = "\n"), "\n"),
                     info = code)
  }
})

test_that("print() says so after the report when runs reached the cap", {
  all <- suppressWarnings(getARL(1e6, 1, p0Equal(5), nRep = 2))
  out <- capture.output(print(all))
  expect_identical(out[1:10], reportLines(all))
  note <- paste(out[-(1:10)], collapse = " ")
  expect_match(note, "all 2 runs reached the cap of 25001 observations")
  expect_match(note, "lower bound")
  expect_match(note, "SE of 0")
  # Some capped, with a change point: they count as 25001 - tau.
  some <- structure(list(ARL = 12498.5, SE = 7000, runLengths =
                           c(24996, 1, 24996, 1), nRep = 4L, tau = 5L,
                         capped = 2L), class = "dorvikARL")
  out <- capture.output(print(some))
  expect_identical(out[1:10], reportLines(some))
  note <- paste(out[-(1:10)], collapse = " ")
  expect_match(note, "2 of 4 runs (50%) reached the cap of 25001", fixed = TRUE)
  expect_match(note, "run length 24996, so the ARL is underestimated",
               fixed = TRUE)
})

test_that("summary() gives the run-length distribution's figures", {
  set.seed(5)
  x <- quietNearLimit(getARL(6, 1, p0Equal(5), nRep = 400))
  s <- summary(x)
  rl <- x$runLengths
  expect_s3_class(s, "summary.dorvikARL")
  expect_identical(s$ARL, x$ARL)
  expect_identical(s$SE, x$SE)
  expect_equal(s$SDRL, sd(rl))
  expect_equal(s$median, median(rl))
  probs <- c(0.05, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95)
  expect_equal(unname(s$quantiles), unname(quantile(rl, probs)))
  expect_identical(names(s$quantiles), paste0(c(5, 10, 25, 50, 75, 90, 95), "%"))
  expect_identical(c(s$min, s$max), range(rl))
  expect_identical(s$capShare, 0)
  out <- capture.output(res <- print(s))
  expect_identical(res, s)
  expect_true(any(grepl("SDRL", out)))
  expect_true(any(grepl(format(s$SDRL, digits = 4), out, fixed = TRUE)))
  expect_true(any(grepl("95%", out, fixed = TRUE)))
})

test_that("summary() says whether the runs were in control, after a shift, or on a case mix", {
  p0 <- c(a = 0.5, b = 0.3, c = 0.2)
  p1 <- c(a = 0.3, b = 0.3, c = 0.4)
  mix <- rbind(c(0.6, 0.3, 0.1), c(0.4, 0.3, 0.3))
  cases <- list(
    list(quote(getARL(6.3, 0.5, p0, nRep = 50)), "^in control \\(p1 = p0\\)$"),
    list(quote(getARL(6.3, 0.5, p0, p1, nRep = 50)), "^out of control \\(p1 != p0\\)$"),
    list(quote(getARL(6.3, 0.5, p0, p1, nRep = 50, tau = 20)),
         "^out of control: p1 from tau = 20 on, run lengths counted from there$"),
    list(quote(getARL(6.3, 0.5, mix, nRep = 50, weights = c(2, 1))),
         "^in control \\(p1 = p0\\); p0: a case mix of 2 risk profiles \\(2 distinct\\)$"),
    list(quote(getARL(6.3, 0.5, mix, oddsShift(c(1, 1, 2)), nRep = 50)),
         "^out of control \\(p1 != p0\\); p0: a case mix of 2 risk profiles"))
  for (cs in cases) {
    set.seed(1)
    out <- capture.output(print(summary(eval(cs[[1]]))))
    expect_match(out[2L], cs[[2]], info = deparse(cs[[1]]))
  }
})

test_that("summary() reports the share of capped runs", {
  x <- suppressWarnings(getARL(1e6, 1, p0Equal(5), nRep = 2))
  s <- summary(x)
  expect_identical(s$capped, 2L)
  expect_identical(s$capShare, 1)
  expect_true(any(grepl("cap.*: 2 \\(100%\\)", capture.output(print(s)))))
})

test_that("plot() draws the run-length histogram and returns invisibly", {
  set.seed(6)
  x <- quietNearLimit(getARL(6, 1, p0Equal(5), nRep = 200))
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(res <- plot(x))
  expect_identical(res, x)
  # Identical run lengths (every run capped) still plot.
  y <- suppressWarnings(getARL(1e6, 1, p0Equal(5), nRep = 2))
  expect_invisible(plot(y, main = "capped"))
})

test_that("plot() draws any nRep >= 1 and shows capped runs apart", {
  png(tempfile(fileext = ".png"))
  on.exit(dev.off())
  set.seed(7)
  one <- getARL(8, 1, p0Equal(5), nRep = 1)
  expect_invisible(plot(one))
  # The x range ends before the cap without capped runs, and reaches past it
  # (to their own bar) with them, for the cap counted from tau.
  expect_lt(par("usr")[2], 25001)
  some <- structure(list(ARL = 6303.5, SE = 5000, tau = 10L, capped = 1L,
                         runLengths = c(24991, 3, 200, 1020), nRep = 4L),
                    class = "dorvikARL")
  plot(some, breaks = "FD")
  expect_gt(par("usr")[2], 24991)
  plot(some, breaks = 2)
  expect_gt(par("usr")[2], 24991)
})

test_that("plot(what = ) draws the distribution on a log time axis", {
  set.seed(8)
  x <- getARL(7, 0.01, c(0.99, 0.01), nRep = 300)
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(res <- plot(x, what = "survival", main = "skewed"))
  expect_identical(res, x)
  expect_true(par("xlog"))
  plot(x, what = "cdf")
  expect_true(par("xlog"))
  plot(x)
  expect_false(par("xlog"))
  expect_error(plot(x, what = "ecdf"),
               "'what' must be \"histogram\", \"cdf\" or \"survival\"; got")
})

test_that("print() passes a non-finite SE to the report instead of failing", {
  out <- runChild(c(
    "library(dorvik)",
    "x <- structure(list(ARL = 12.5, SE = NaN), class = 'dorvikARL')",
    "print(x)"))
  expect_true("          SE = nan " %in% out || "          SE = -nan " %in% out)
})
