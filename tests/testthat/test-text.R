# The package's own wording: counts in the singular, columns that line up
# for one row as for many.

test_that("a count of one is written in the singular", {
  one <- catCusum(3, p0 = c(.4, .4, .2), k = .5, h = 1)
  out <- capture.output(print(one))
  expect_match(out[1L], "on 1 time point \\(1 observation\\)")
  out <- capture.output(print(summary(one)))
  expect_match(out[1L], ": 1 time point, 1 observation,")
  expect_match(out, "time points 1\\.\\.1, 1 observation ", all = FALSE)
  expect_identical(dorvik:::.count(c(2), "run"), "2 runs")
  expect_identical(dorvik:::.count(1e6, "observation"), "1000000 observations")
})

test_that("a value in an error message takes the article of its type", {
  cases <- list(list(1:3, "an integer vector of length 3"),
                list(c(1, 2), "a double vector of length 2"),
                list(c("a", "b"), "a character vector of length 2"),
                list(c(TRUE, NA), "a logical vector of length 2"),
                list(factor(c("a", "b")), "a factor vector of length 2"),
                list(integer(0), "an empty integer vector"))
  for (cs in cases) expect_identical(dorvik:::.describe(cs[[1]]), cs[[2]])
  expect_error(runLengths(1:10), "got an integer vector of length 10", fixed = TRUE)
})

test_that("the signal table lines up the same with one signal and with many", {
  set.seed(3)
  x <- c(sample(4, 200, TRUE), sample(4, 200, TRUE, prob = c(.7, .1, .1, .1)))
  for (restart in c(FALSE, TRUE)) {
    out <- capture.output(print(summary(catCusum(x, p0 = rep(.25, 4), k = .5, h = 6,
                                                 restart = restart))))
    head <- grep("^ +point +time +statistic +largest contributions$", out)
    expect_length(head, 1L)
    rows <- out[head + seq_len(if (restart) 10L else 1L)]
    # numbers end under their headers; the text starts under its header
    for (col in c("point", "time", "statistic")) {
      end <- regexpr(col, out[head]) + nchar(col) - 1L
      expect_true(all(substr(rows, end, end) %in% as.character(0:9)), label = col)
      expect_true(all(substr(rows, end + 1L, end + 1L) == " "), label = col)
    }
    start <- regexpr("largest", out[head])
    expect_true(all(grepl("^[0-9]", substring(rows, start))))
  }
})

test_that("a partial report writes NA for a missing value and NaN when only NaN is there", {
  text <- "           h = nan \n     0.00000         nan\n        -nan         inf\n"
  expect_identical(dorvik:::.rText(text, c(NA, 1)),
                   "           h = NA \n     0.00000          NA\n          NA         Inf\n")
  expect_identical(dorvik:::.rText(text, c(NaN, 1)),
                   "           h = NaN \n     0.00000         NaN\n         NaN         Inf\n")
})
