# catCusum(contributions =): a chart keeps every time point's contributions
# and distance only when asked for (or when they are small); the methods
# read those at the diagnosed points either way, to the same results.

chartCases <- function() {
  set.seed(31)
  p0 <- c(a = 0.5, b = 0.3, c = 0.2)
  shifted <- c(sample(3, 300, TRUE, p0), sample(3, 200, TRUE, c(0.2, 0.3, 0.5)))
  counts <- t(rmultinom(400, 6, c(0.4, 0.3, 0.3)))
  risk <- t(replicate(500, { q <- runif(3) + 0.2; q / sum(q) }))
  list(
    labels_restart = list(x = shifted, p0 = p0, k = 0.5, h = 4, restart = TRUE),
    labels_stop = list(x = shifted, p0 = p0, k = 0.5, h = 4, restart = FALSE),
    no_signal = list(x = shifted[1:200], p0 = p0, k = 0.5, h = 1e6, restart = FALSE),
    counts = list(x = counts, p0 = unname(p0), k = 0.5, h = 6, restart = TRUE),
    risk = list(x = shifted, p0 = risk, k = 0.5, h = 5, restart = TRUE))
}

fitWith <- function(cs, keep) {
  catCusum(cs$x, p0 = cs$p0, k = cs$k, h = cs$h, restart = cs$restart,
           contributions = keep)
}

test_that("without every time point's contributions the chart and its diagnosis are the same", {
  for (name in names(chartCases())) {
    cs <- chartCases()[[name]]
    all <- fitWith(cs, TRUE)
    few <- fitWith(cs, FALSE)
    expect_null(few$contributions, label = name)
    expect_null(few$distance, label = name)
    expect_identical(few$statistic, all$statistic, label = name)
    expect_identical(few$signals, all$signals, label = name)
    expect_identical(few$sums, all$sums, label = name)
    # The kept rows are the full matrix's at the diagnosed points.
    p <- all$sums$point
    expect_gt(length(p), 0L)
    expect_identical(unname(few$sums$contributions), unname(all$contributions[p, , drop = FALSE]),
                     label = name)
    expect_identical(few$sums$distance, all$distance[p], label = name)
    # print, summary and the plot show the same.
    expect_identical(capture.output(print(summary(few))), capture.output(print(summary(all))),
                     label = name)
    expect_identical(capture.output(print(few)), capture.output(print(all)), label = name)
    pdf(NULL)
    expect_silent(plot(few))
    dev.off()
    # as.data.frame has no contribution columns without them.
    df <- as.data.frame(few)
    expect_false(any(startsWith(names(df), "contribution.")), label = name)
    expect_identical(df, as.data.frame(all)[names(df)], label = name)
  }
})

test_that("by default every time point's contributions are kept only while they are small", {
  cases <- list(list(nT = 250000L, d = 4L, kept = TRUE),
                list(nT = 250001L, d = 4L, kept = FALSE),
                list(nT = 100L, d = 20L, kept = TRUE))
  for (cs in cases) {
    x <- rep_len(seq_len(cs$d), cs$nT)
    res <- catCusum(x, p0 = rep(1 / cs$d, cs$d), k = 1, h = 50)
    expect_identical(!is.null(res$contributions), cs$kept, label = cs$nT)
    expect_identical(!is.null(res$distance), cs$kept, label = cs$nT)
    expect_length(res$sums$distance, 1L)
  }
  expect_error(catCusum(1:3, p0 = rep(1 / 3, 3), k = 1, h = 3, contributions = NA),
               "'contributions' must be TRUE or FALSE")
})

test_that("update() continues a chart without its contributions as one call would", {
  cs <- chartCases()$labels_restart
  few <- fitWith(cs, FALSE)
  head <- fitWith(modifyList(cs, list(x = cs$x[1:350])), FALSE)
  cont <- update(head, cs$x[351:500])
  expect_null(cont$contributions)
  expect_null(cont$distance)
  for (f in c("statistic", "signals", "sums", "state", "restarts")) {
    expect_identical(cont[[f]], few[[f]], label = f)
  }
})

test_that("long label vectors are checked block by block, the first bad label named", {
  x <- rep_len(1:3, 3e6)
  cases <- list(list(at = 2500001L, value = 2.5, msg = "position 2500001: 2.5 \\(measurements need 'breaks'"),
                list(at = 1048577L, value = 4, msg = "position 1048577: 4"),
                list(at = 3e6, value = 0, msg = "position 3000000: 0"))
  for (cs in cases) {
    v <- as.double(x)
    v[cs$at] <- cs$value
    expect_error(catCusum(v, p0 = rep(1 / 3, 3), k = 1, h = 5),
                 paste0("'x' has a label outside the categories 1..3 at ", cs$msg))
  }
  # Whole doubles are the integer labels' chart.
  expect_identical(catCusum(as.double(x[1:1e5]), p0 = rep(1 / 3, 3), k = 1, h = 5)$statistic,
                   catCusum(x[1:1e5], p0 = rep(1 / 3, 3), k = 1, h = 5)$statistic)
})

test_that("the statistic within rounding of h is found in the chart's own pass, at its first time point", {
  set.seed(32)
  x <- sample(3, 5000, TRUE)
  p0 <- c(0.5, 0.3, 0.2)
  free <- catCusum(x, p0 = p0, k = 0.5, h = 1e6)$statistic
  # h just above a level first reached late in the series: the first time
  # point within rounding of it, by a plain scan of the statistic.
  t0 <- which(free == max(free[1:4000]))[1L]
  h <- free[t0] * (1 + 8 * .Machine$double.eps)
  gap <- 64 * .Machine$double.eps * max(1, h)
  first <- which(abs(free - h) <= gap)[1L]
  expect_gt(first, 1L)
  for (keep in c(TRUE, FALSE)) {
    expect_warning(res <- catCusum(x, p0 = p0, k = 0.5, h = h, contributions = keep),
                   sprintf("on these data \\(at time point %d\\)", first))
    expect_identical(res$statistic[seq_len(first)], free[seq_len(first)])
  }
  expect_no_warning(catCusum(x, p0 = p0, k = 0.5, h = h * (1 + 1e-9)))
})
