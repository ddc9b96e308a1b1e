# The methods' own arguments are checked like the functions': a bad one
# stops with an error naming it, before anything is drawn or printed.

test_that("bad method arguments are refused, naming the argument", {
  set.seed(1)
  cv <- arlCurve(k = 1, p0 = rep(.2, 5), hMax = 6, nRep = 200)
  ch <- catCusum(c(1, 2, 3, 3, 3), p0 = c(.4, .4, .2), k = .5, h = 3)
  arl <- getARL(h = 4, k = 1, p0 = rep(.2, 5), nRep = 50)
  whole <- "must be a single whole number from"
  cases <- list(
    list(quote(summary(cv, points = 0)), "'points' must be a single whole number from 2"),
    list(quote(summary(cv, points = "a")), "'points' .*; got character \"a\""),
    list(quote(summary(cv, points = -3)), "'points' .*; got double -3"),
    list(quote(summary(cv, points = 2.5)), "'points' .*; got double 2.5"),
    list(quote(print(cv, digits = 0)), paste("'digits'", whole)),
    list(quote(print(summary(cv), digits = NA)), paste("'digits'", whole)),
    list(quote(plot(cv, level = 2)), "'level' must be a single finite number > 0 and < 1; got double 2"),
    list(quote(plot(cv, level = 0)), "'level' must be .* > 0 and < 1"),
    list(quote(plot(cv, target = "a")), "'target' must be a single finite number > 0; got character \"a\""),
    list(quote(plot(cv, target = c(100, 200))), "'target' must be .*; got a double vector of length 2"),
    list(quote(plot(cv, col = "nocolour")), "'col' must be a colour .*; entry 1 \\(nocolour\\) is not a colour"),
    list(quote(predict(cv, "a")), "'h' must be a numeric vector \\(NA gives NA\\); got character \"a\""),
    list(quote(predict(cv, 3, level = 1)), "'level' must be"),
    list(quote(predict(cv)), "'h' is missing"),
    list(quote(print(ch, digits = 1.5)), paste("'digits'", whole)),
    list(quote(print(summary(ch), maxSignals = -1)), paste("'maxSignals'", whole, "0")),
    list(quote(plot(ch, contributions = NA)), "'contributions' must be TRUE or FALSE"),
    list(quote(plot(ch, maxSignals = 0)), paste("'maxSignals'", whole, "1")),
    list(quote(plot(ch, col = c("red", "blue"))), "'col' must be NULL or 1 or 3 colours"),
    list(quote(print(summary(arl), digits = "4")), paste("'digits'", whole)),
    list(quote(plot(arl, xlim = c(10, 1))), "'xlim' must be NULL or two finite increasing numbers"),
    list(quote(plot(arl, ylim = 5)), "'ylim' must be NULL or two finite increasing numbers"),
    list(quote(plot(arl, breaks = NA)), "'breaks' must be a rule's name"),
    list(quote(plot(arl, capCol = "nocolour")), "'capCol' must be a colour"))
  pdf(NULL)
  on.exit(dev.off())
  for (cs in cases) {
    out <- capture.output(err <- tryCatch(eval(cs[[1L]]), error = identity))
    expect_s3_class(err, "error")
    expect_match(conditionMessage(err), cs[[2L]], label = deparse(cs[[1L]]))
    expect_length(out, 0L)                         # refused before any output
  }
})

test_that("predict() of a curve gives NA for NA, and the curve elsewhere", {
  set.seed(2)
  cv <- arlCurve(k = 1, p0 = rep(.2, 5), hMax = 6, nRep = 200)
  h <- c(5, NA, 2, NaN, -1, Inf)
  p <- predict(cv, h)
  expect_identical(nrow(p), length(h))
  expect_identical(p$h, h)
  expect_true(all(is.na(p[c(2L, 4L, 5L, 6L), -1L])))
  expect_identical(p[c(1L, 3L), ], predict(cv, c(5, 2)), ignore_attr = TRUE)
  expect_identical(nrow(predict(cv, numeric(0))), 0L)
})
