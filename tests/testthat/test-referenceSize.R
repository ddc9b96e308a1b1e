# referenceSize(): the plug-in designs' true in-control ARL per reference
# size, and the adjusted limit's price.

small <- function(...) {
  referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), arl0 = 20, nSamples = 12,
                nBoot = 50, nRep = 300, nRepBoot = 150, progress = FALSE, ...)
}

test_that("each plug-in design is hSearch() at the sample's estimate, checked at p0", {
  set.seed(21)
  rs <- suppressWarnings(small(m = 40))
  # The references are drawn first; the first sample's search starts from
  # the state after them.
  set.seed(21)
  counts <- rmultinom(12, 40, c(0.5, 0.3, 0.2))
  first <- counts[, 1] / 40
  plug <- suppressWarnings(hSearch(0.2, first, arl0 = 20, nRep = 300, progress = FALSE))
  expect_identical(rs$samples$h[1], plug$h)
  # Its true in-control ARL, with the data from p0, agrees with independent
  # runs.
  set.seed(3)
  check <- getARL(plug$h, 0.2, first, p1 = c(0.5, 0.3, 0.2), nRep = 20000)
  expect_lt(abs(rs$samples$arl0[1] - check$ARL),
            4 * sqrt(check$SE^2 + (check$ARL / sqrt(300))^2))
  expect_identical(rs$table$charts, 12L)
})

test_that("small references fall short of the target and the guarantee costs detection", {
  set.seed(4)
  rs <- suppressWarnings(small(m = c(500, 30), p1 = c(0.3, 0.3, 0.4)))
  tab <- rs$table
  expect_identical(tab$m, c(30, 500))
  # With 30 observations the plug-in charts' true ARL0 is well below the
  # target, with 500 close to it.
  expect_lt(tab$median[1], 0.8 * 20)
  expect_gt(tab$median[2], 0.85 * 20)
  expect_true(all(tab$hAdjusted > tab$hPlugin))
  expect_true(all(tab$arl0Adjusted > tab$arl0Plugin))
  expect_true(all(tab$arl1Adjusted >= tab$arl1Plugin))
  expect_gt(tab$hAdjusted[1] - tab$hPlugin[1], tab$hAdjusted[2] - tab$hPlugin[2])
  out <- capture.output(print(rs))
  expect_match(out, "^With m = 30, 10% of plug-in charts have ARL0 below", all = FALSE)
  expect_match(out, "at an ARL1 [0-9]+% longer", all = FALSE)
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 900, height = 420)
  plot(rs)
  grDevices::dev.off()
  expect_gt(file.size(file), 5000)
  unlink(file)
})

test_that("references without a category give no chart at pseudo = 0", {
  set.seed(8)
  rs <- suppressWarnings(referenceSize(k = 0.2, p0 = c(0.9, 0.07, 0.03), m = 40,
                                       arl0 = 20, nSamples = 20, nBoot = 50,
                                       nRep = 200, nRepBoot = 100, progress = FALSE))
  set.seed(8)
  counts <- rmultinom(20, 40, c(0.9, 0.07, 0.03))
  empty <- colSums(counts == 0) > 0
  expect_identical(rs$table$charts, sum(!empty))
  expect_identical(!is.na(rs$samples$refused), empty)
})

test_that("wrong inputs are refused by name", {
  cases <- list(
    list(list(m = 10.5), "'m' must hold whole numbers"),
    list(list(m = c(10, 10)), "'m' must not repeat"),
    list(list(), "'m' is missing"),
    list(list(m = 50, nSamples = 5), "'nSamples' must be"),
    list(list(m = 50, p1 = c(0.5, 0.5)), "'p1' must have the same length as 'p0'"),
    list(list(m = 50, coverage = 1.5), "'coverage' must be"))
  for (cs in cases) {
    expect_error(do.call(referenceSize, c(list(k = 0.2, p0 = c(0.5, 0.3, 0.2)),
                                          cs[[1]], progress = FALSE)), cs[[2]])
  }
})
