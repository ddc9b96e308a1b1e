# What a design says it achieved: a false-alarm design's P(RL <= within)
# beside its target, an adjusted limit's ARL beside the raised target it
# had to meet, a guarantee that says where an end was moved or a bound
# says nothing.

test_that("a false-alarm design's print names the P(RL <= within) it achieved against alpha", {
  p0 <- rep(0.25, 4)
  set.seed(1)
  hs <- suppressWarnings(quietH(1, p0, within = 30, alpha = 0.2, nRep = 300))
  set.seed(2)
  ks <- suppressWarnings(kSearch(p0, c(0.4, 0.2, 0.2, 0.2), kValues = c(0.5, 1), nRep = 300,
                                 within = 30, alpha = 0.2, progress = FALSE))
  set.seed(3)
  arl <- quietH(1, p0, arl0 = 30, nRep = 300)
  cases <- list(
    list(x = hs, P = hs$falseAlarm, SE = hs$falseAlarmSE),
    list(x = ks, P = ks$search$falseAlarm, SE = ks$search$falseAlarmSE))
  for (cs in cases) {
    out <- gsub("\\s+", " ", paste(capture.output(print(cs$x)), collapse = " "))
    expect_true(is.finite(cs$P) && cs$P <= 0.2)
    expect_match(out, sprintf("Achieved: P\\(RL <= 30\\) = %s \\(SE %s\\) at h = %s, against alpha = 0.2",
                              format(cs$P, digits = 4), format(cs$SE, digits = 3),
                              format(cs$x$h, digits = 6)), info = class(cs$x)[1L])
  }
  expect_false(any(grepl("Achieved", capture.output(print(arl)))))
  # Adjusted for a reference: what it achieved at the estimate, against the
  # lowered target there, alpha being the true probability's.
  set.seed(4)
  ref <- factor(sample(c("a", "b", "c"), 300, TRUE, prob = c(0.5, 0.3, 0.2)))
  set.seed(5)
  adj <- suppressWarnings(kSearch(p1 = c(0.3, 0.3, 0.4), reference = ref, within = 30, alpha = 0.2,
                                  kValues = c(0.2, 0.5), nRep = 300, nBoot = 50, nRepBoot = 100,
                                  progress = FALSE))
  out <- gsub("\\s+", " ", paste(capture.output(print(adj)), collapse = " "))
  expect_match(out, sprintf(paste0("Achieved at the estimate: P\\(RL <= 30\\) = %s \\(SE %s\\) at h = %s, ",
                                   "against the target lowered to %s there; alpha = 0.2 is the target ",
                                   "of the true probability"),
                            format(adj$search$falseAlarm, digits = 4), format(adj$search$falseAlarmSE, digits = 3),
                            format(adj$h, digits = 6), format(adj$search$alphaAdjusted, digits = 3)))
})

test_that("an adjusted limit prints the raised target beside the ARL it gives, and plots it as a target", {
  rc <- riskCase(N = 80, M = 5)
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  set.seed(4)
  byModel <- suppressWarnings(quietH(0.5, arl0 = 50, model = model, nRep = 500, nBoot = 50,
                                     nRepBoot = 100))
  set.seed(5)
  ref <- factor(sample(c("a", "b", "c"), 200, TRUE, prob = c(0.5, 0.3, 0.2)))
  set.seed(6)
  byRef <- suppressWarnings(quietH(0.5, reference = ref, arl0 = 50, nRep = 500, nBoot = 50,
                                   nRepBoot = 100))
  for (cs in list(list(x = byModel, where = "the fit"), list(x = byRef, where = "the estimate"))) {
    x <- cs$x
    raised <- x$target * max(1, x$ratio)
    out <- capture.output(print(x))
    expect_true(any(grepl(sprintf("raised target at %s: %s (the target 50 x the ratio %s below)",
                                  cs$where, format(raised, digits = 5),
                                  format(max(1, x$ratio), digits = 3)), out, fixed = TRUE)))
    expect_true(any(grepl(sprintf("adjusted h = %s, in-control ARL %s (SE %s) at %s",
                                  format(x$h, digits = 6), format(x$arl0, digits = 5),
                                  format(x$SE, digits = 3), cs$where), out, fixed = TRUE)))
    # The right panel's line is the target raised, not a second ARL of h.
    legends <- recordPlot(function() plot(x), 800, 600)$legends$text
    expect_true(any(grepl(sprintf("raised target %s (50 x", format(raised, digits = 4)),
                          legends, fixed = TRUE)))
    expect_false(any(grepl("adjusted: ARL", legends, fixed = TRUE)))
  }
})

test_that("a guarantee says which end of an interval was moved to the bound, and when a bound says nothing", {
  set.seed(1)
  ref <- factor(sample(c("a", "b", "c"), 40, TRUE, prob = c(0.5, 0.3, 0.2)))
  cases <- list(list(seed = 2, within = 300), list(seed = 3, within = 50))
  for (cs in cases) {
    set.seed(cs$seed)
    g <- suppressWarnings(chartGuarantee(h = 5, k = 0.5, reference = ref, within = cs$within,
                                         nRep = 1000, nBoot = 100, progress = FALSE))
    out <- gsub("\\s+", " ", paste(capture.output(print(g)), collapse = " "))
    a <- g$arl0; p <- g$falseAlarm
    # An end moved to the bound equals it, and is said to be moved.
    if (g$heldInterval[["lower"]]) expect_identical(a[["lower"]], a[["bound"]])
    if (g$heldIntervalFalseAlarm[["upper"]]) expect_identical(p[["upper"]], p[["bound"]])
    expect_identical(grepl("lower end lowered to the one-sided bound", out),
                     g$heldInterval[["lower"]] || g$heldIntervalFalseAlarm[["lower"]])
    expect_identical(grepl("upper end raised to the one-sided bound", out),
                     g$heldInterval[["upper"]] || g$heldIntervalFalseAlarm[["upper"]])
    vacuous <- format(p[["bound"]], digits = 4) == "1"
    expect_identical(grepl(sprintf("no upper bound below 1 for the true P(RL <= %d)", cs$within),
                           out, fixed = TRUE), vacuous, info = cs$within)
    expect_identical(grepl(sprintf("true P(RL <= %d) <= 1 with", cs$within), out, fixed = TRUE), FALSE)
  }
  # the first case's window is so long that its bound says nothing
  set.seed(2)
  g <- suppressWarnings(chartGuarantee(h = 5, k = 0.5, reference = ref, within = 300,
                                       nRep = 1000, nBoot = 100, progress = FALSE))
  expect_identical(format(g$falseAlarm[["bound"]], digits = 4), "1")
  expect_true(any(unlist(g[c("heldInterval", "heldIntervalFalseAlarm")])))
})
