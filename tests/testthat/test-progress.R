# The default of the searches' progress argument: a bar only where one can
# be seen and harms nothing.

test_that("the progress default is TRUE only on a console that shows a bar", {
  cases <- list(
    list(TRUE, FALSE, 0L, TRUE, "X11", TRUE, "interactive terminal"),
    list(TRUE, FALSE, 0L, FALSE, "RStudio", TRUE, "RStudio console"),
    list(TRUE, FALSE, 0L, FALSE, "Rgui", TRUE, "Windows GUI"),
    list(TRUE, FALSE, 0L, FALSE, "X11", FALSE, "output not a terminal"),
    list(FALSE, FALSE, 0L, TRUE, "X11", FALSE, "not interactive"),
    list(TRUE, TRUE, 0L, TRUE, "X11", FALSE, "inside knitr"),
    list(TRUE, TRUE, 0L, FALSE, "RStudio", FALSE, "knitr in RStudio"),
    list(TRUE, FALSE, 1L, TRUE, "X11", FALSE, "output sunk")
  )
  for (cs in cases) {
    expect_identical(
      dorvik:::.progressDefault(interactive = cs[[1]], knitting = cs[[2]],
                                sinks = cs[[3]], terminal = cs[[4]],
                                gui = cs[[5]]),
      cs[[6]], info = cs[[7]])
  }
})

test_that("the progress default reads the session's own state", {
  # This session runs the tests non-interactively.
  expect_false(dorvik:::.progressDefault())
  # Taken on a terminal of an interactive session, it still says no inside
  # capture.output() (a sink) and while knitr runs.
  onTerminal <- function() {
    dorvik:::.progressDefault(interactive = TRUE, terminal = TRUE)
  }
  expect_true(onTerminal())
  capture.output(inside <- onTerminal())
  expect_false(inside)
  whileKnitting <- function() {
    old <- options(knitr.in.progress = TRUE)
    on.exit(options(old))
    onTerminal()
  }
  expect_false(whileKnitting())
  expect_true(onTerminal())
})

# The percentages a text progress bar (style 3) wrote, in order.
barPercents <- function(out) {
  as.numeric(regmatches(out, gregexpr("[0-9]+(?=%)", out, perl = TRUE))[[1L]])
}

test_that("a level continued in pieces for the bar gives the same runs and draws", {
  p0 <- c(0.5, 0.3, 0.2)
  s <- dorvik:::.hSearchSetup(k = 0.5, p0 = p0, arl0 = 200, nRep = 3000)
  one <- function(pieces) {
    set.seed(41)
    runs <- dorvik:::.runs(0.5, p0, p0, 0L, 3000L)
    shown <- numeric(0)
    for (h in c(2, 4.5, 7)) {
      if (pieces) {
        dorvik:::.continueShown(runs, h, s, function(A) shown <<- c(shown, A), every = 0)
      } else {
        runs$continue(h)
      }
    }
    list(records = runs$records(), nObs = runs$nObs(), seed = .Random.seed, shown = shown)
  }
  all <- one(FALSE)
  split <- one(TRUE)
  for (f in c("records", "nObs", "seed")) expect_identical(split[[f]], all[[f]], label = f)
  # Shown after every piece but the last of each level: time points per run.
  expect_gt(length(split$shown), 10L)
  expect_true(all(diff(split$shown) >= 0))
  expect_lte(max(split$shown), all$nObs / 3000)
})

test_that("the bar moves within a search and never back, with the same result as without it", {
  run <- function(progress) {
    set.seed(42)
    out <- capture.output(hs <- hSearch(k = 0.5, p0 = c(0.5, 0.3, 0.2), arl0 = 300,
                                        nRep = 2000, progress = progress))
    list(hs = hs, out = paste(out, collapse = ""))
  }
  with <- run(TRUE)
  without <- run(FALSE)
  expect_identical(with$hs, without$hs)
  pct <- barPercents(with$out)
  expect_true(all(diff(pct) >= 0))
  expect_gt(length(unique(pct)), 5L)
  expect_identical(max(pct), 100)
})

test_that("referenceSize() moves its bar within each size, with the same result", {
  run <- function(progress) {
    set.seed(43)
    out <- capture.output(rs <- suppressWarnings(referenceSize(
      k = 0.2, p0 = c(0.5, 0.3, 0.2), m = c(40, 80), arl0 = 20, nSamples = 12,
      nBoot = 50, nRep = 300, nRepBoot = 150, progress = progress)))
    list(rs = rs, out = paste(out, collapse = ""))
  }
  with <- run(TRUE)
  expect_identical(with$rs, run(FALSE)$rs)
  pct <- barPercents(with$out)
  expect_true(all(diff(pct) >= 0))
  # Before the first of the two sizes is done, the bar has moved.
  expect_gt(sum(pct > 0 & pct < 50), 5L)
  expect_identical(max(pct), 100)
})

test_that("arlProfile() moves its bar after each shift, with the same result", {
  p0 <- rep(0.25, 4)
  shifts <- list(p0, c(0.4, 0.2, 0.2, 0.2), c(0.55, 0.15, 0.15, 0.15))
  run <- function(progress) {
    set.seed(44)
    out <- capture.output(pr <- suppressWarnings(arlProfile(5, 1, p0, shifts, nRep = 200,
                                                            progress = progress)))
    list(pr = pr, out = paste(out, collapse = ""))
  }
  with <- run(TRUE)
  expect_identical(with$pr, run(FALSE)$pr)
  pct <- barPercents(with$out)
  expect_true(all(diff(pct) >= 0))
  expect_true(all(c(33, 67, 100) %in% pct))
  expect_error(arlProfile(5, 1, p0, shifts, nRep = 200, progress = NA), "'progress'")
})
