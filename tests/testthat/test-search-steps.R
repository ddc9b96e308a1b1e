# Steps of the in-control ARL: a rare category's single observation from
# rest takes the statistic to (1 - p) / p - k, where the ARL jumps; a
# target across that jump is named (the level, the ARL below and above, an
# allowance nearby off the step), and an adjusted design checks the limit
# below the step by its own guarantee.

stepP0 <- c(a = .55, b = .42, c = .03)

test_that("a step across the target is found at the rare category's level and named", {
  set.seed(1)
  res <- suppressWarnings(hSearch(.3, stepP0, arl0 = 200, nRep = 1000, progress = FALSE))
  st <- res[["step"]]
  expect_false(is.null(st))
  expect_identical(st$category, "c")
  # The level of one observation of "c" from rest, (1 - p) / p - k.
  expect_equal(st$at, (1 - .03) / .03 - .3, tolerance = 1e-9)
  expect_lt(st$below, 200)
  expect_gte(st$above, 1.25 * st$below)
  expect_identical(st$above, res$arl0)
  expect_gte(res$h, st$at)
  expect_lt(st$hBelow, st$at)
  expect_equal(predict(res$curve, st$hBelow)$ARL, st$below)
  # The allowance nearby: one of k x (1 -+ 0.1 ... 0.5) whose own search
  # for the target returns a limit off any step.
  a <- st$allowance
  expect_false(is.null(a))
  expect_true(any(abs(a$k - .3 * c(.5, .6, .7, .8, .9, 1.1, 1.2, 1.3, 1.4, 1.5)) < 1e-12))
  set.seed(2)
  other <- suppressWarnings(hSearch(a$k, stepP0, arl0 = 200, nRep = 1000, progress = FALSE))
  expect_null(other[["step"]])
  out <- capture.output(print(res))
  expect_match(paste(out, collapse = " "),
               sprintf("Step: the in-control ARL jumps at h = %s", format(st$at, digits = 6)),
               fixed = TRUE)
  expect_match(paste(out, collapse = " "), sprintf("k = %s moves the step off", format(a$k, digits = 4)),
               fixed = TRUE)
  sm <- paste(capture.output(print(summary(res))), collapse = " ")
  expect_match(sm, "Step: the in-control ARL jumps at h", fixed = TRUE)
  expect_match(sm, "category \"c\" from rest", fixed = TRUE)
})

test_that("designs with no step across the target have no step field and are unchanged", {
  cases <- list(
    list(k = .5, p0 = rep(.25, 4), arl0 = 50),
    list(k = 1, p0 = c(.3, .25, .2, .15, .1), arl0 = 100),
    list(k = .2, p0 = c(.5, .3, .2), arl0 = 100))
  for (cs in cases) {
    set.seed(3)
    res <- suppressWarnings(hSearch(cs$k, cs$p0, arl0 = cs$arl0, nRep = 800, progress = FALSE))
    expect_null(res[["step"]])
    expect_false(any(grepl("^Step:", capture.output(print(res)))))
  }
})

test_that("kSearch names the allowances whose limit lies above a step, with a grid neighbour off one", {
  set.seed(4)
  ks <- suppressWarnings(kSearch(stepP0, p1 = c(.5, .4, .1), kValues = c(.2, .3),
                                 arl0 = 200, nRep = 1000, progress = FALSE))
  st <- ks$steps
  expect_identical(st$k, .3)
  expect_identical(st$nearK, .2)
  expect_equal(st$at, (1 - .03) / .03 - .3, tolerance = 1e-9)
  expect_identical(st$above, ks$history$arl0[ks$history$k == .3])
  out <- paste(capture.output(print(ks)), collapse = " ")
  expect_match(out, "Step: for k = 0.3 the in-control ARL jumps at h", fixed = TRUE)
  expect_match(out, "k = 0.2 of the grid lies off a step", fixed = TRUE)
  expect_match(paste(capture.output(print(summary(ks))), collapse = " "),
               "Step: for k = 0.3", fixed = TRUE)
})

test_that("an adjusted design at a step checks the limit below it by its guarantee", {
  p0 <- c(.4, .3, .18, .1, .02)
  set.seed(70002)
  ref <- factor(sample(5, 800, TRUE, prob = p0), levels = 1:5)
  res <- suppressWarnings(hSearch(.8, reference = ref, arl0 = 400, nRep = 3000,
                                  nBoot = 200, nRepBoot = 300, progress = FALSE))
  st <- res[["step"]]
  expect_false(is.null(st))
  expect_identical(st$category, "5")
  expect_equal(st$at, (1 - res$p0[[5]]) / res$p0[[5]] - .8, tolerance = 1e-9)
  # The target it lies across is the raised one at the estimate.
  expect_equal(st$target, res$ratio * 400)
  expect_lt(st$below, st$target)
  expect_gte(st$above, st$target)
  expect_identical(st$taken, isTRUE(st$bound >= 400))
  expect_identical(res$h, if (st$taken) st$hBelow else st$hAbove)
  expect_equal(res$arl0, predict(res$curve, res$h)$ARL)
  # The bound reads the limit below at the estimate over the ratio's
  # coverage quantile, so it lies below that ARL.
  expect_lt(st$bound, st$below)
  expect_match(res$messages, "jumps at h = .* across the raised target", all = FALSE)
  expect_match(paste(capture.output(print(res)), collapse = " "), "Step: the in-control ARL at the estimate jumps")
})
