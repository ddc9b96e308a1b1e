# The plots' layout decisions: legends clear of the data, a scale that a
# single towering value does not flatten, colours that neighbouring
# categories do not share, plain numbers on a long time axis, and results
# without an h (an interrupted search) drawn rather than refused.

test_that("a legend set above the plotting region lies wholly above it", {
  pdf(NULL)
  on.exit(dev.off())
  plot(1:10)
  for (horiz in c(TRUE, FALSE)) {
    r <- dorvik:::.legendAbove(legend = c("estimated ARL", "band", "target 370"),
                               lty = 1, horiz = horiz)
    expect_gte(r$rect$top - r$rect$h, par("usr")[4] - 1e-9)
  }
  # too wide for one row on a small device: two rows, still above
  par(pin = c(2, 2))
  plot(1:10)
  r <- dorvik:::.legendAbove(legend = c("estimated ARL", "95% band", "target 370",
                                        "levels reached"), lty = 1, horiz = TRUE)
  expect_length(unique(r$text$y), 2L)
  expect_gte(r$rect$top - r$rect$h, par("usr")[4] - 1e-9)
})

test_that("one towering statistic is clipped, a usual path is not", {
  y <- c(98, rep(c(0, 1, 2.5, 6.1, 3), 60))
  top <- dorvik:::.statisticTop(y, h = 6)
  expect_lt(top, 20)
  expect_gte(top, 2 * 6)
  usual <- c(rep(c(0, 1, 2.5, 6.1, 3), 60), 14)
  expect_identical(dorvik:::.statisticTop(usual, h = 6), 14)
  expect_identical(dorvik:::.statisticTop(rep(0, 5), h = 0), 0)

  set.seed(2)
  p0 <- c(.01, .2, .29, .5)
  x <- c(1, sample(4, 300, TRUE, prob = p0))
  ch <- catCusum(x, p0 = p0, k = 1, h = 6.5, restart = TRUE)
  expect_gt(ch$statistic[1L], 90)
  pdf(NULL)
  on.exit(dev.off())
  plot(ch, contributions = FALSE)
  expect_lt(par("usr")[4], 20)                # the towering signal is clipped
})

test_that("neighbouring categories get clearly different colours", {
  for (d in c(3L, 8L, 12L, 20L)) {
    col <- dorvik:::.categoryColours(d)
    expect_length(unique(col), d)
    lab <- grDevices::convertColor(t(grDevices::col2rgb(col)) / 255,
                                   from = "sRGB", to = "Lab")
    gap <- sqrt(rowSums(diff(lab)^2))
    expect_gt(min(gap), 20, label = sprintf("smallest neighbour gap, d = %d", d))
  }
})

test_that("a long time axis is labelled in plain numbers", {
  expect_identical(dorvik:::.plainLabels(c(0, 2e5, 1e6)), c("0", "200,000", "1,000,000"))
  expect_identical(dorvik:::.plainLabels(c(2e5, 250000.5)), c("200,000", "250,000.5"))
  expect_true(dorvik:::.plainLabels(c(1990, 2000)))   # years: R's own labels
})

test_that("plots of a chart without a signal and of an interrupted search are drawn", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(3)
  ch <- catCusum(sample(3, 100, TRUE), p0 = rep(1 / 3, 3), k = .5, h = 50)
  expect_invisible(plot(ch))
  set.seed(1)
  hs <- hSearch(k = 1, p0 = rep(.2, 5), arl0 = 50, nRep = 200, progress = FALSE)
  # as an interrupt leaves it: levels and a curve, no h
  hs[c("h", "arl0", "SE")] <- NA_real_
  hs$status <- "interrupted"
  expect_invisible(plot(hs))
  expect_true(par("ylog"))
  hs$curve <- NULL
  expect_invisible(plot(hs))
})

test_that("a chart without its contributions panel keeps the caller's layout", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(4)
  ch <- catCusum(sample(3, 60, TRUE), p0 = rep(1 / 3, 3), k = .5, h = 4,
                 restart = TRUE)
  op <- par(mfrow = c(2, 1), mar = c(3, 3, 2, 1))
  on.exit(par(op), add = TRUE, after = FALSE)
  plot(ch, contributions = FALSE)
  # the next panel of the caller's grid, on the same page, margins restored
  expect_identical(par("mfg")[1:2], c(1L, 1L))
  expect_identical(par("mar"), c(3, 3, 2, 1))
  plot(ch, contributions = FALSE)
  expect_identical(par("mfg")[1:2], c(2L, 1L))
  # with the panel it takes the page and gives every setting back
  plot(ch)
  expect_identical(par("mfrow"), c(2L, 1L))
})
