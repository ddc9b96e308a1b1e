# catCusum() on data: against the simulation's chart (through the probe),
# restart after a signal, contributions, p0 from a reference, the forms of x.

oneHot <- function(labels, d) lapply(labels, function(j) replace(integer(d), j, 1L))

test_that("labels give the statistics of the simulation's chart, bit for bit, in every form", {
  set.seed(17)
  p0 <- c(a = .15, b = .25, c = .6)
  labels <- sample(3, 2000, replace = TRUE)
  chart <- chartSteps(p0, k = .8, oneHot(labels, 3))
  expect_true(any(chart$y == 0) && max(chart$y) > 5)
  forms <- list(integer = labels, double = as.numeric(labels),
                character = c("a", "b", "c")[labels],
                factor = factor(c("a", "b", "c")[labels], levels = c("a", "b", "c")),
                counts = do.call(rbind, oneHot(labels, 3)))
  for (f in names(forms)) {
    res <- catCusum(forms[[f]], p0 = p0, k = .8, h = 1e6)
    expect_identical(res$statistic, chart$y, label = f)
    expect_identical(res$signals, integer(0), label = f)
  }
})

test_that("grouped data follow the chart's grouped step, terms included", {
  p0 <- c(.5, .3, .2)
  counts <- rbind(c(2, 1, 0), c(0, 0, 1), c(3, 2, 1), c(1, 0, 0), c(0, 4, 1),
                  c(10, 0, 0))
  chart <- chartGroupSteps(p0, k = 1, lapply(seq_len(nrow(counts)), function(i) counts[i, ]))
  res <- catCusum(counts, p0 = p0, k = 1, h = 1e6)
  expect_identical(res$statistic, chart$y)
  expect_identical(res$distance, chart$Q)
  expect_identical(unname(res$contributions), t(chart$terms))
  expect_identical(res$n, rowSums(counts))
  # a data frame of the same counts is the same chart
  df <- as.data.frame(counts)
  expect_identical(catCusum(df, p0 = setNames(p0, names(df)), k = 1, h = 1e6)$statistic,
                   res$statistic)
})

test_that("contributions sum to the distance, and the statistic is the distance less k", {
  set.seed(5)
  x <- rbind(t(rmultinom(300, 7, c(.2, .3, .5))), t(rmultinom(100, 7, c(.4, .3, .3))))
  res <- catCusum(x, p0 = c(.2, .3, .5), k = 2, h = 1e6)
  sums <- apply(res$contributions, 1, function(tm) Reduce(`+`, tm, 0))
  expect_identical(sums, res$distance)
  expect_identical(res$statistic, ifelse(res$distance <= 2, 0, res$distance - 2))
  expect_true(any(res$statistic == 0) && any(res$statistic > 0))
})

test_that("after a signal the chart stops, or restarts from rest and finds every signal", {
  set.seed(3)
  p0 <- rep(.25, 4)
  x <- c(sample(4, 200, TRUE), sample(4, 200, TRUE, prob = c(.7, .1, .1, .1)))
  all <- catCusum(x, p0 = p0, k = .5, h = 6, restart = TRUE)
  expect_gt(length(all$signals), 2L)
  # Independently: a fresh chart on the data after each signal signals
  # first where the restarted chart signals next.
  at <- 0L; found <- integer(0)
  repeat {
    rest <- catCusum(x[(at + 1L):length(x)], p0 = p0, k = .5, h = 6)
    if (!length(rest$signals)) break
    at <- at + rest$signals; found <- c(found, at)
    if (at == length(x)) break
  }
  expect_identical(all$signals, found)
  # from rest after the first signal: a fresh chart up to the second
  first <- all$signals[1L]; second <- all$signals[2L]
  fresh <- catCusum(x[(first + 1L):length(x)], p0 = p0, k = .5, h = 1e6)
  expect_identical(all$statistic[(first + 1L):second],
                   fresh$statistic[seq_len(second - first)])
  expect_identical(all$restarts, all$signals[all$signals < length(x)] + 1L)

  stop <- catCusum(x, p0 = p0, k = .5, h = 6)
  expect_identical(stop$signals, first)
  expect_identical(stop$stopped, first)
  expect_identical(stop$statistic[seq_len(first)], all$statistic[seq_len(first)])
  expect_true(all(is.na(stop$statistic[-seq_len(first)])))
  expect_true(all(is.na(stop$contributions[-seq_len(first), ])))
})

test_that("p0 from a reference: the category shares, its size, and the same chart", {
  ref <- factor(c("lo", "hi", "mid", "lo", "lo", "mid", "hi", "lo"),
                levels = c("lo", "mid", "hi"))
  x <- factor(c("hi", "hi", "lo", "mid", "hi"), levels = c("lo", "mid", "hi"))
  res <- catCusum(x, k = .2, h = 3, reference = ref)
  expect_identical(res$p0, c(lo = 4, mid = 2, hi = 2) / 8)
  expect_identical(res$reference$size, 8)
  expect_identical(res$reference$counts, c(lo = 4, mid = 2, hi = 2))
  expect_identical(res$statistic, catCusum(x, p0 = c(.5, .25, .25), k = .2, h = 3)$statistic)
  # grouped reference, labels to monitor
  grouped <- catCusum(x, k = .2, h = 3, reference = rbind(c(3, 1, 1), c(1, 1, 1)))
  expect_identical(unname(grouped$p0), c(4, 2, 2) / 8)
  expect_error(catCusum(x, k = .2, h = 3, reference = ref[ref != "mid"]),
               "'reference' has no observation in category \"mid\"")
})

test_that("breaks at the reference's quantiles make equally likely categories", {
  ref <- c(7, 1, 12, 4, 9, 2, 11, 5, 3, 10, 6, 8)   # 1..12 shuffled
  b <- catBreaks(ref, 4)
  expect_identical(as.vector(b), c(3.75, 6.5, 9.25))   # (1 + 11 p)-th order statistic
  cut <- catCut(ref, b)
  # whole-number reference: whole-number labels split it as the boundaries do
  expect_identical(levels(cut), c("<=3", "(3,6]", "(6,9]", ">9"))
  expect_identical(levels(catCut(ref, as.vector(b))),
                   c("<=3.75", "(3.75,6.5]", "(6.5,9.25]", ">9.25"))
  expect_identical(as.vector(table(cut)), c(3L, 3L, 3L, 3L))
  expect_identical(as.integer(catCut(c(3.75, 3.76, 9.25, 100, -Inf), b)),
                   c(1L, 2L, 3L, 4L, 1L))            # right-closed intervals
  x <- c(0, 10, 11, 12, 5, 13)
  res <- catCusum(x, k = .5, h = 4, reference = ref, breaks = b)
  expect_identical(res$p0, setNames(rep(.25, 4), levels(cut)))
  expect_identical(res$statistic,
                   catCusum(as.integer(catCut(x, b)), p0 = rep(.25, 4), k = .5, h = 4)$statistic)
  # labels state the boundaries exactly: no value sits in a label that
  # reads as if it excluded it
  odd <- c(1027.25, 1/3 + 1100, 1160.0004)
  lab <- levels(catCut(1027, odd))
  expect_identical(lab[1:2], c("<=1027.25", "(1027.25,1100.3333333333333]"))
  expect_identical(as.numeric(sub("^<=", "", lab[1L])), odd[1L])
  expect_identical(as.numeric(sub("^>", "", lab[4L])), odd[3L])
  expect_identical(as.character(catCut(1027, odd)), "<=1027.25")
  expect_error(catBreaks(c(1, 1, 1, 1, 1, 2, 3), 3),
               "'reference' has too many ties for d = 3 .* 1/3 and 2/3 quantiles are both 1")
})

test_that("catBreaks() labels: the fewest decimal places that split the reference as the boundary does", {
  ref <- window(Nile, end = 1897)
  cases <- list(
    list(ref = ref, d = 3, labels = c("1027", "1160")),        # 1026.67 between 1020 and 1030
    list(ref = c(0.11, 0.12, 0.13, 0.14), d = 2, labels = "0.12"),
    list(ref = c(-2.5, -1.25, 0, 1e-7, 3), d = 2, labels = "0"),   # a boundary at a value
    list(ref = c(1e6 + 0.1, 1e6 + 0.3, 1e6 + 0.35, 1e6 + 0.9), d = 2, labels = "1000000.3"))
  for (cs in cases) {
    b <- catBreaks(cs$ref, cs$d)
    lab <- attr(b, "labels")
    expect_identical(as.vector(lab), cs$labels)
    # every reference value on the same side of the label as of the boundary
    for (j in seq_along(b)) {
      expect_identical(cs$ref <= as.numeric(lab[j]), cs$ref <= b[j])
    }
    expect_identical(as.integer(catCut(cs$ref, b)), as.integer(catCut(cs$ref, as.vector(b))))
  }
  b <- catBreaks(ref, 3)
  expect_identical(levels(catCut(ref, b)), c("<=1027", "(1027,1160]", ">1160"))
  # values are categorised by the boundary itself, not by the label
  expect_identical(as.character(catCut(c(1026.5, 1026.8), b)), c("<=1027", "(1027,1160]"))
  # boundaries changed after catBreaks() are labelled exactly again
  expect_identical(levels(catCut(1, b + 1))[1L], "<=1027.6666666666667")
  # the chart and its estimate carry the same names
  fit <- catCusum(window(Nile, start = 1898), k = 0.25, h = 6, reference = ref, breaks = b)
  expect_identical(names(fit$p0), levels(catCut(ref, b)))
  out <- capture.output(print(b))
  expect_match(out[1L], "1026.667 1160.000", fixed = TRUE)
  expect_match(paste(out, collapse = " "), "<=1027, (1027,1160], >1160", fixed = TRUE)
})

test_that("a time series keeps its time, and summary() diagnoses the signal", {
  # By hand: from rest a label 1 or 2 has distance .9 + .6 = 1.5 <= k (a
  # reset), a label 3 has 3.2 + .8 = 4 (statistic 2.4); a second 3 then
  # gives .64 + .64 + 5.12 = 6.4, statistic 4.8 > h.
  x <- ts(c(1, 2, 1, 3, 3, 3), start = 2001)
  res <- catCusum(x, p0 = c(.4, .4, .2), k = 1.6, h = 4)
  expect_identical(res$time, as.numeric(2001:2006))
  expect_identical(res$statistic[1:3], c(0, 0, 0))
  expect_equal(res$statistic[4:5], c(2.4, 4.8))
  expect_equal(res$distance[5], 6.4)
  s <- res$signals
  expect_identical(s, 5L)
  dg <- summary(res)$details[[1L]]
  expect_identical(c(dg$from, dg$to), c(4L, s))
  # the chart's sums at the signal: after the first 3 (distance 4, k 1.6)
  # both shrink by 2.4 / 4 = .6, and the second 3 adds 1 and p0
  expect_equal(dg$table["observed", ], c(`1` = 0, `2` = 0, `3` = 1.6))
  expect_equal(dg$table["expected", ], c(`1` = .64, `2` = .64, `3` = .32))
  expect_identical(unname(dg$direction), c("-", "-", "+"))
  expect_identical(dg$table["contribution", ], res$contributions[s, ])
  out <- capture.output(print(res))
  expect_match(out, sprintf("Signal at time point %d \\(%d\\)", s, 2000L + s), all = FALSE)
  expect_match(capture.output(print(summary(res))), "since the last reset: time points 4\\.\\.",
               all = FALSE)
})

test_that("plot() draws both panels and leaves the graphics state as it was", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(2)
  x <- c(sample(3, 60, TRUE), sample(3, 60, TRUE, prob = c(.8, .1, .1)))
  before <- par("mfrow", "mar")
  for (r in c(FALSE, TRUE)) {
    res <- catCusum(x, p0 = rep(1 / 3, 3), k = .5, h = 4, restart = r)
    expect_invisible(plot(res))
  }
  expect_identical(par("mfrow", "mar"), before)
  expect_invisible(plot(catCusum(1:3, p0 = rep(1 / 3, 3), k = .5, h = 40)))
})

test_that("bad input is refused, naming the argument, before anything is computed", {
  p0 <- c(a = .5, b = .3, c = .2)
  cases <- list(
    list(quote(catCusum(c("a", "z", "b"), p0 = p0, k = 1, h = 5)),
         "'x' has a label outside the categories \\(a, b, c\\) at position 2: \"z\""),
    list(quote(catCusum(c(1, 2, 4), p0 = p0, k = 1, h = 5)),
         "'x' has a label outside the categories 1..3 at position 3: 4"),
    list(quote(catCusum(c(1, 2.5), p0 = p0, k = 1, h = 5)),
         "position 2: 2.5 \\(measurements need 'breaks'"),
    list(quote(catCusum(c(1, NA, 2), p0 = p0, k = 1, h = 5)),
         "'x' must not contain NA; entry 2 is NA"),
    list(quote(catCusum(rbind(c(1, 0, 2), c(0, -1, 1)), p0 = unname(p0), k = 1, h = 5)),
         "'x' must hold whole counts >= 0; row 2, column 2 is -1"),
    list(quote(catCusum(rbind(c(1, 0, 2), c(0, 1.5, 1)), p0 = unname(p0), k = 1, h = 5)),
         "'x' must hold whole counts >= 0; row 2, column 2 is 1.5"),
    list(quote(catCusum(rbind(c(1, 0, 2), c(0, 0, 0)), p0 = unname(p0), k = 1, h = 5)),
         "'x' has a row of all zeros \\(row 2\\)"),
    list(quote(catCusum(rbind(c(1, NA, 2)), p0 = unname(p0), k = 1, h = 5)),
         "'x' must not contain NA; row 1, column 2 is NA"),
    list(quote(catCusum(rbind(c(1, 0), c(0, 1)), p0 = unname(p0), k = 1, h = 5)),
         "'x' must have one column of counts per category \\(3: 1, 2, 3\\); it has 2"),
    list(quote(catCusum(cbind(a = 1, c = 2, b = 3), p0 = p0, k = 1, h = 5)),
         "^the names of 'p0' \\(a, b, c\\) do not match the categories given by the column names of 'x' \\(a, c, b\\)"),
    list(quote(catCusum(data.frame(a = 1, b = "2", c = 3), p0 = p0, k = 1, h = 5)),
         "'x' must hold counts in numeric columns; column 2 \\(b\\)"),
    list(quote(catCusum(c("a", "b"), p0 = unname(p0), k = 1, h = 5)),
         "character labels in 'x' need their categories: give 'levels'"),
    list(quote(catCusum(1:3, p0 = c(.5, .5, 0), k = 1, h = 5)),
         "'p0' must have every entry > 0"),
    list(quote(catCusum(1:3, p0 = c(.5, .5), k = 1, h = 5)),
         "'x' has a label outside the categories 1..2 at position 3"),
    list(quote(catCusum(factor(c("a", "b")), p0 = p0, k = 1, h = 5)),
         "^the levels of 'x' \\(a, b\\) do not match the categories given by the names of 'p0' \\(a, b, c\\)"),
    list(quote(catCusum(rbind(c(1, 0, 1e12)), p0 = unname(p0), k = 1, h = 5)),
         "'x' must hold counts of at most 2147483647 .*; row 1, column 3 is 1e\\+12"),
    list(quote(catCusum(matrix(0, 0, 3), p0 = unname(p0), k = 1, h = 5)),
         "'x' must have at least one row \\(time point\\); got a 0 x 3 double matrix"),
    list(quote(catCusum(data.frame(a = numeric(0), b = 1[0], c = 1[0]), p0 = p0, k = 1, h = 5)),
         "got a data frame with 0 rows and 3 columns"),
    list(quote(catCusum(1:3, p0 = p0, k = 4, h = 5)),
         "'k' must be below 4, the largest statistic one observation can give from rest .* got 4$"),
    list(quote(catCusum(rbind(c(1, 0, 2), c(0, 1, 1)), p0 = unname(p0), k = 12.5, h = 5)),
         "'k' must be below 12[.0-9]*, .* with n = 3 the largest sample .* got 12.5$"),
    list(quote(catCusum(1:3, p0 = p0, reference = 1:3, k = 1, h = 5)),
         "give either 'p0' .* or 'reference' .*, not both"),
    list(quote(catCusum(1:3, k = 1, h = 5)), "not neither"),
    list(quote(catCusum(c("a", NA), k = 1, h = 5, reference = c("a", "b"), levels = c("a", "b"))),
         "'x' must not contain NA; entry 2 is NA"),
    list(quote(catCusum(1:2, k = 1, h = 5, reference = c(1, NA, 2))),
         "'reference' must not contain NA; entry 2 is NA"),
    list(quote(catCusum(c(1.5, 2), k = 1, h = 5, reference = c(1, 2, 3), breaks = c(1, 3, 2))),
         "'breaks' must be strictly increasing; entry 3 \\(2\\) is not above entry 2 \\(3\\)"),
    list(quote(catCusum(c(1.5, 2), k = 1, h = 5, reference = c(1, 2, 3), breaks = c(1, NA))),
         "'breaks' must contain finite numbers only; entry 2 is NA"),
    list(quote(catCusum(c(1.5, NaN), k = 1, h = 5, reference = c(1, 2, 3), breaks = 2)),
         "'x' must not contain NA; entry 2 is NaN"),
    list(quote(catCusum(factor("a"), k = 1, h = 5, reference = c(1, 2, 3), breaks = 2)),
         "'x' must be a numeric vector of measurements, since 'breaks' is given"),
    list(quote(catCusum(1:3, p0 = p0, k = -1, h = 5)), "'k' must be a single finite number >= 0"),
    list(quote(catCusum(1:3, p0 = p0, k = 1, h = NA)), "'h' must be a single finite number >= 0"),
    list(quote(catCusum(1:3, p0 = p0, k = 1, h = 5, restart = NA)), "'restart' must be TRUE or FALSE"),
    list(quote(catCusum(1:3, p0 = p0, k = 1, h = 5, levels = c("a", "a", "b"))),
         "'levels' must name each category once; \"a\" appears twice"),
    list(quote(catCut(c(1, 2), breaks = c(2, 2))), "'breaks' must be strictly increasing"),
    list(quote(catBreaks(c(1, NA, 3), 2)), "'reference' must not contain NA; entry 2 is NA"),
    list(quote(catBreaks(1:10, 1)), "'d' must be a single whole number from 2"))
  for (cs in cases) {
    expect_error(eval(cs[[1L]]), cs[[2L]], label = deparse(cs[[1L]]))
  }
})

test_that("a factor is matched to the categories by its level names, in any order", {
  p0 <- c(a = .2, b = .3, c = .5)
  labels <- c("b", "a", "c", "c", "b", "c", "a")
  f <- factor(labels, levels = c("c", "a", "b"))
  res <- catCusum(f, p0 = p0, k = .3, h = 4)
  expect_identical(res$p0, p0)
  expect_identical(res$categories, c("a", "b", "c"))
  expect_identical(res$statistic, catCusum(labels, p0 = p0, k = .3, h = 4)$statistic)
  # unnamed p0: the factor's own level order gives the categories
  expect_identical(catCusum(f, p0 = unname(p0), k = .3, h = 4)$categories, c("c", "a", "b"))
})

test_that("monthly and quarterly series print their times as R's ts printing does", {
  x <- c(1, 2, 3, 3, 3, 3)
  monthly <- catCusum(ts(x, start = c(2021, 9), frequency = 12), p0 = c(.4, .4, .2), k = .5, h = 3)
  quarterly <- catCusum(ts(x, start = c(2021, 3), frequency = 4), p0 = c(.4, .4, .2), k = .5, h = 3)
  yearly <- catCusum(ts(x, start = 1990), p0 = c(.4, .4, .2), k = .5, h = 3)
  s <- monthly$signals
  expect_identical(quarterly$signals, s)
  expect_identical(dorvik:::.timeText(monthly, 1:6), c("Sep 2021", "Oct 2021", "Nov 2021",
                                                      "Dec 2021", "Jan 2022", "Feb 2022"))
  expect_identical(dorvik:::.timeText(quarterly, 1:3), c("2021 Q3", "2021 Q4", "2022 Q1"))
  expect_match(capture.output(print(monthly)),
               sprintf("Signal at time point %d \\(%s 2021\\)", s, c("Sep", "Oct", "Nov", "Dec")[s]),
               all = FALSE)
  expect_match(capture.output(print(summary(yearly))), sprintf(" %d +%d ", s, 1989 + s), all = FALSE)
})

test_that("a long path is drawn through the extremes of every stretch", {
  set.seed(8)
  y <- cumsum(rnorm(1e5))
  idx <- dorvik:::.thinPath(y, bins = 100L)
  expect_false(is.unsorted(idx, strictly = TRUE))
  expect_lte(length(idx), 202L)
  bin <- floor((seq_along(y) - 1) * (100 / length(y)))
  expect_identical(tapply(y[idx], bin[idx], max), tapply(y, bin, max))
  expect_identical(tapply(y[idx], bin[idx], min), tapply(y, bin, min))
  expect_identical(dorvik:::.thinPath(y[1:300], bins = 100L), 1:300)
})

test_that("messages for a design that is no design and for measurements without breaks", {
  p0 <- rep(0.25, 4)
  cases <- list(
    list(quote(catCusum(c(1, 2), design = 3)),
         "^'design' must be a result of hSearch\\(\\) or kSearch\\(\\); got"),
    list(quote(catCusum(c(1, 2), design = list(p0 = p0, k = 1, h = 3))),
         "^'design' must be a result of hSearch\\(\\) or kSearch\\(\\)"),
    # whole-number measurements get the hint that fractions get
    list(quote(catCusum(c(1474, 1200, 1300), p0 = p0, k = 0.5, h = 3)),
         "position 1: 1474 \\(measurements need 'breaks', see catBreaks\\(\\)\\)"),
    list(quote(catCusum(c(1, 2, 3, 4, 5, 6), p0 = p0, k = 0.5, h = 3)),
         "position 5: 5 \\(measurements need 'breaks'"),
    list(quote(catCusum(c(1.5, 2), p0 = p0, k = 0.5, h = 3)),
         "position 1: 1.5 \\(measurements need 'breaks'"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]])
  # a label just past the categories stays a label error, without the hint
  err <- tryCatch(catCusum(c(1, 2, 5), p0 = p0, k = 0.5, h = 3), error = conditionMessage)
  expect_match(err, "position 3: 5$")
})

test_that("a chart from an adjusted design says p0 is an estimate with an adjusted limit", {
  ref <- window(Nile, end = 1897)
  b <- catBreaks(ref, 3)
  set.seed(1898)
  adj <- suppressWarnings(hSearch(k = 0.25, reference = catCut(ref, b), arl0 = 50,
                                  nRep = 400, nBoot = 50, nRepBoot = 200, progress = FALSE))
  fit <- catCusum(window(Nile, start = 1898), design = adj, breaks = b, restart = TRUE)
  expect_identical(fit$reference$size, 27)
  expect_identical(fit$reference$counts, adj$counts)
  expect_identical(fit$reference$adjusted, list(arl0 = 50, coverage = 0.9))
  for (out in list(capture.output(print(fit)), capture.output(print(summary(fit))))) {
    text <- paste(out, collapse = " ")
    expect_match(text, "p0 estimated from a reference of 27 observations, h adjusted for the estimate")
    expect_match(text, "true in-control ARL >= 50 with probability 0.9")
    expect_no_match(text, "p0 given")
  }
  # a plug-in design's p0 stays "given"
  plug <- catCusum(window(Nile, start = 1898), p0 = adj$p0, k = 0.25, h = adj$hPlugin,
                   breaks = b)
  expect_null(plug$reference)
  expect_match(capture.output(print(plug))[2L], "^p0 given")
})
