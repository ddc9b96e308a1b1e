# eventsToSignal(): per time point and category, how many more observations
# added to that time point's sample would have made the chart signal there;
# checked by feeding that many more to the chart (it signals there, one
# fewer does not).

eventsFixture <- local({
  set.seed(2323)
  nT <- 50
  risk <- runif(nT)
  raw <- cbind(alive = 4 - 2 * risk, ill = 1 + 0 * risk, died = 0.3 + 1.5 * risk)
  P <- raw / rowSums(raw)
  labels <- factor(sample(colnames(P), nT, TRUE, prob = c(.6, .25, .15)),
                   levels = colnames(P))
  n <- sample(1:5, nT, replace = TRUE)
  counts <- t(vapply(seq_len(nT), function(t) rmultinom(1, n[t], c(.55, .25, .2))[, 1],
                     numeric(3)))
  colnames(counts) <- colnames(P)
  list(P = P, labels = labels, counts = counts,
       p0 = c(alive = .65, ill = .25, died = .1))
})

# The chart's data as counts (a row per time point), so that more
# observations can be added to one time point's sample.
asCounts <- function(chart) {
  if (!is.null(chart$counts)) return(chart$counts)
  t(vapply(chart$labels, function(l) tabulate(l, length(chart$categories)),
           numeric(length(chart$categories))))
}

# Whether the chart on the data up to time t, with j more of category i in
# the sample of t, signals at t.
signalsWith <- function(chart, t, i, j) {
  cnt <- asCounts(chart)[seq_len(t), , drop = FALSE]
  cnt[t, i] <- cnt[t, i] + j
  p0 <- if (is.matrix(chart$p0)) chart$p0[seq_len(t), , drop = FALSE] else chart$p0
  fed <- suppressWarnings(catCusum(cnt, p0 = unname(p0), k = chart$k, h = chart$h,
                                   restart = chart$restart))
  t %in% fed$signals
}

chartCases <- list(
  ungrouped = list(x = eventsFixture$labels, p0 = eventsFixture$p0, k = 0.5, h = 4.3),
  grouped = list(x = eventsFixture$counts, p0 = eventsFixture$p0, k = 1, h = 6.1),
  risk = list(x = eventsFixture$labels, p0 = eventsFixture$P, k = 0.4, h = 3.7),
  riskGrouped = list(x = eventsFixture$counts, p0 = eventsFixture$P, k = 0.8, h = 5.2))

test_that("that many more observations make the chart signal, one fewer does not", {
  for (name in names(chartCases)) {
    cs <- chartCases[[name]]
    for (restart in c(TRUE, FALSE)) {
      chart <- catCusum(cs$x, p0 = cs$p0, k = cs$k, h = cs$h, restart = restart)
      ev <- eventsToSignal(chart)
      expect_identical(dim(ev), c(length(chart$statistic), 3L))
      expect_identical(colnames(ev), c("alive", "ill", "died"))
      charted <- which(!is.na(chart$statistic))
      expect_true(all(is.na(ev[-charted, ])))
      expect_true(all(is.finite(ev[charted, ])))
      # zero exactly at the signals
      expect_identical(unname(which(ev[, 1] == 0)), chart$signals, info = name)
      if (restart) expect_true(length(chart$signals) >= 2, info = name)
      for (t in charted) {
        for (i in 1:3) {
          j <- ev[t, i]
          expect_true(signalsWith(chart, t, i, j), info = sprintf("%s t=%d i=%d", name, t, i))
          if (j > 0) {
            expect_false(signalsWith(chart, t, i, j - 1),
                         info = sprintf("%s t=%d i=%d", name, t, i))
          }
        }
      }
    }
  }
})

test_that("'at' picks rows, an update()d chart gives the same counts, Inf where none signals", {
  cs <- chartCases$grouped
  chart <- catCusum(cs$x, p0 = cs$p0, k = cs$k, h = cs$h, restart = TRUE)
  all <- eventsToSignal(chart)
  at <- c(40L, 3L, 17L)
  picked <- eventsToSignal(chart, at = at)
  expect_identical(rownames(picked), as.character(at))
  expect_identical(unname(picked), unname(all[at, ]))
  first <- catCusum(cs$x[1:20, ], p0 = cs$p0, k = cs$k, h = cs$h, restart = TRUE)
  expect_identical(eventsToSignal(update(first, cs$x[21:50, ])), all)
  # a limit no count up to the largest integer reaches
  far <- catCusum(cs$x, p0 = cs$p0, k = cs$k, h = 1e12)
  expect_true(all(eventsToSignal(far, at = c(1, 50)) == Inf))
})

test_that("summary() states the counts at the last time point", {
  cs <- chartCases$ungrouped
  chart <- catCusum(cs$x, p0 = cs$p0, k = cs$k, h = cs$h, restart = TRUE)
  nT <- length(chart$statistic)
  s <- summary(chart)
  expect_identical(s$events$point, nT)
  expect_identical(s$events$events, eventsToSignal(chart, at = nT)[1L, ])
  out <- paste(capture.output(print(s)), collapse = " ")
  ev <- s$events$events
  expect_false(any(ev == 0))
  i <- which.min(ev)
  expect_match(out, sprintf("%d more in '%s'", ev[i], names(ev)[i]), fixed = TRUE)
  # a chart that stopped at a signal before its last point says nothing
  stopped <- catCusum(cs$x, p0 = cs$p0, k = cs$k, h = cs$h)
  expect_true(stopped$stopped < nT)
  expect_null(summary(stopped)$events)
  expect_false(any(grepl("Events to a signal", capture.output(print(summary(stopped))))))
})

test_that("eventsToSignal() refuses what is not a chart or a time point of it", {
  chart <- catCusum(chartCases$ungrouped$x, p0 = eventsFixture$p0, k = 0.5, h = 4.3)
  bad <- list(list(chart = list(), msg = "'chart' must be a chart on data"),
              list(chart = chart, at = 0, msg = "'at' must be time points"),
              list(chart = chart, at = 51, msg = "whole numbers in 1..50"),
              list(chart = chart, at = 2.5, msg = "'at' must be"),
              list(chart = chart, at = NA, msg = "'at' must be"),
              list(chart = chart, at = "3", msg = "'at' must be"))
  for (b in bad) {
    expect_error(eventsToSignal(b$chart, at = b$at), b$msg, fixed = TRUE)
  }
})
