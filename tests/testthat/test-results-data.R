# as.data.frame(), confint() and the searches' summary().

test_that("as.data.frame() round trips: the frames give back the results' figures", {
  set.seed(12)
  g <- suppressWarnings(getARL(30, 0.05, c(0.5, 0.5), nRep = 60, tau = 2))
  df <- as.data.frame(g)
  expect_identical(df$runLength, g$runLengths)
  expect_identical(sum(df$capped), g$capped)
  expect_gt(g$capped, 0L)
  expect_equal(mean(df$runLength), g$ARL, tolerance = 1e-14)

  set.seed(13)
  cv <- arlCurve(1, rep(0.2, 5), hMax = 6, nRep = 300)
  pieces <- as.data.frame(cv)
  expect_identical(pieces$from[1], 0)
  expect_identical(max(pieces$to), 6)
  expect_identical(pieces$to[-nrow(pieces)], pieces$from[-1])
  # Inside every piece wide enough to hold a midpoint (some are a few ulp).
  mid <- (pieces$from + pieces$to) / 2
  inside <- mid > pieces$from & mid < pieces$to
  expect_gt(mean(inside), 0.9)
  pr <- predict(cv, mid[inside])
  expect_identical(pr$ARL, pieces$ARL[inside])
  expect_identical(pr$SE, pieces$SE[inside])
  expect_identical(pr$runs, pieces$runs[inside])
  expect_true(any(pieces$step))

  set.seed(14)
  hs <- hSearch(1, rep(0.2, 5), arl0 = 40, nRep = 300, progress = FALSE)
  expect_identical(as.data.frame(hs), hs$history)

  set.seed(15)
  x <- sample(c("a", "b", "c"), 300, TRUE, prob = c(0.6, 0.3, 0.1))
  x[100:130] <- "c"
  fit <- catCusum(x, p0 = c(a = 0.6, b = 0.3, c = 0.1), k = 0.5, h = 5,
                  restart = TRUE)
  df <- as.data.frame(fit)
  expect_identical(df$statistic, fit$statistic)
  expect_identical(which(df$signal), fit$signals)
  contrib <- as.matrix(df[, paste0("contribution.", c("a", "b", "c"))])
  dimnames(contrib) <- dimnames(fit$contributions)
  expect_identical(contrib, fit$contributions)
  counts <- matrix(c(5, 3, 2, 4, 4, 2, 9, 0, 1), 3, byrow = TRUE)
  grouped <- as.data.frame(catCusum(counts, p0 = c(0.5, 0.3, 0.2), k = 0.2, h = 3))
  expect_identical(grouped$n, c(10, 10, 10))
})

test_that("confint() gives the ARL -/+ z SE that predict() gives, at any level", {
  set.seed(16)
  g <- quietNearLimit(getARL(6, 1, rep(0.2, 5), nRep = 400))
  for (level in c(0.8, 0.95)) {
    ci <- confint(g, level = level)
    z <- qnorm(1 - (1 - level) / 2)
    expect_identical(dimnames(ci), list("ARL", sprintf("%s %%", c((1 - level) / 2,
                                                                   1 - (1 - level) / 2) * 100)))
    expect_identical(unname(ci[1, ]), c(g$ARL - z * g$SE, g$ARL + z * g$SE))
  }
  set.seed(17)
  cv <- arlCurve(1, rep(0.2, 5), hMax = 6, nRep = 400)
  ci <- confint(cv, h = c(-1, 3, 6), level = 0.9)
  pr <- predict(cv, c(-1, 3, 6), level = 0.9)
  expect_identical(unname(ci[, 1]), pr$lower)
  expect_identical(unname(ci[, 2]), pr$upper)
  expect_error(confint(cv), "'h' is missing")
  expect_error(confint(g, "SE"), "'parm' must be \"ARL\"")
  expect_error(confint(g, level = 2), "'level' must be")
})

test_that("summary() of the searches states the target, the result and its precision", {
  set.seed(18)
  hs <- hSearch(1, rep(0.2, 5), arl0 = 60, nRep = 400, progress = FALSE)
  s <- summary(hs)
  expect_s3_class(s, "summary.dorvikHSearch")
  expect_identical(s$h, hs$h)
  expect_equal(unname(s$interval[1, ]), hs$arl0 + c(-1, 1) * qnorm(0.975) * hs$SE)
  expect_identical(s$quantiles$quantile[3], quantile(runLengths(hs), 0.5)$quantile)
  out <- paste(capture.output(print(s)), collapse = "\n")
  expect_match(out, "Target: in-control ARL arl0 = 60")
  expect_match(out, sprintf("h = %s", format(hs$h, digits = 7)), fixed = TRUE)
  expect_match(out, "Status: converged")

  set.seed(19)
  ks <- suppressWarnings(kSearch(rep(0.2, 5), c(0.4, 0.15, 0.15, 0.15, 0.15),
                                 arl0 = 40, kValues = c(0.5, 1), nRep = 200,
                                 progress = FALSE))
  sk <- summary(ks)
  expect_identical(sk$best$k, ks$k)
  expect_identical(sk$table$SE1, ks$history$SE1)
  out <- paste(capture.output(print(sk)), collapse = "\n")
  expect_match(out, sprintf("Best: k = %s", format(ks$k, digits = 4)), fixed = TRUE)
  expect_identical(as.data.frame(ks), ks$history)
})

test_that("a kSearch's print and summary report the fresh runs' chart, the grid's row beside it", {
  # The fresh runs give another h, arl0 and arl1 than the grid's row of the
  # same k: the SEs printed and the summary's best line must be theirs.
  set.seed(1)
  ks <- suppressWarnings(kSearch(c(0.7, 0.2, 0.1), c(0.6, 0.25, 0.15), arl0 = 60,
                                 kValues = c(0.5, 1), nRep = 400, progress = FALSE))
  expect_true(ks$fresh)
  row <- ks$history[ks$history$k == ks$k, ]
  expect_false(isTRUE(all.equal(c(row$h, row$SE0), c(ks$h, ks$SE0))))
  f <- function(v) format(v, digits = 4)
  out <- capture.output(print(ks))
  se <- grep("^Standard errors:", out, value = TRUE)
  expect_match(se, sprintf("arl0 %s, arl1 %s", f(ks$SE0), f(ks$SE1)), fixed = TRUE)
  sm <- capture.output(print(summary(ks)))
  best <- grep("^Best:", sm, value = TRUE)
  grid <- grep("^  in the grid:", sm, value = TRUE)
  expect_match(best, sprintf("h = %s, arl1 = %s (SE %s)", format(ks$h, digits = 7),
                             f(ks$arl1), f(ks$SE1)), fixed = TRUE)
  expect_match(best, "from fresh runs", fixed = TRUE)
  expect_match(grid, sprintf("h = %s, arl1 = %s (SE %s)", format(row$h, digits = 7),
                             f(row$arl1), f(row$SE1)), fixed = TRUE)
})
