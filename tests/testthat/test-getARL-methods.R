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

test_that("summary() gives the run-length distribution's figures", {
  set.seed(5)
  x <- getARL(6, 1, p0Equal(5), nRep = 400)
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

test_that("summary() reports the share of capped runs", {
  x <- suppressWarnings(getARL(1e6, 1, p0Equal(5), nRep = 2))
  s <- summary(x)
  expect_identical(s$capped, 2L)
  expect_identical(s$capShare, 1)
  expect_true(any(grepl("cap.*: 2 \\(100%\\)", capture.output(print(s)))))
})

test_that("plot() draws the run-length histogram and returns invisibly", {
  set.seed(6)
  x <- getARL(6, 1, p0Equal(5), nRep = 200)
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(res <- plot(x))
  expect_identical(res, x)
  # Identical run lengths (every run capped) still plot.
  y <- suppressWarnings(getARL(1e6, 1, p0Equal(5), nRep = 2))
  expect_invisible(plot(y, main = "capped"))
})

test_that("print() passes a non-finite SE to the report instead of failing", {
  out <- runChild(c(
    "library(dorvik)",
    "x <- structure(list(ARL = 12.5, SE = NaN), class = 'dorvikARL')",
    "print(x)"))
  expect_true("          SE = nan " %in% out || "          SE = -nan " %in% out)
})
