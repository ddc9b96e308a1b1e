# kSearch(p1, model = riskModel()): every allowance's limit is the one
# hSearch(k, model = ) gives from the same generator state, and arl1 comes
# from runs on the fit's case mix shifted by p1.

riskGrid <- function(model, kValues = c(0.05, 0.2, 0.4), ...) {
  suppressWarnings(kSearch(p1 = oddsShift(c(1, 2)), model = model, arl0 = 30,
                           kValues = kValues, nRep = 400, nBoot = 50,
                           nRepBoot = 150, progress = FALSE, ...))
}

test_that("each allowance is hSearch(k, model = ) and out-of-control runs after it, from one state", {
  rc <- riskCase()
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  kValues <- c(0.4, 0.05, 0.2)
  set.seed(41)
  res <- riskGrid(model, kValues)
  expect_identical(class(res), c("dorvikRiskKSearch", "dorvikAdjustedKSearch",
                                 "dorvikKSearch", "dorvikSearch"))
  for (s in res$searches) {
    expect_identical(class(s), c("dorvikRiskSearch", "dorvikAdjustedSearch",
                                 "dorvikHSearch", "dorvikSearch"))
  }
  expect_identical(res$history$k, sort(kValues))
  P <- rc$predict(rc$fit(rc$ref), rc$cases)
  shift <- oddsShift(c(1, 2))
  for (i in seq_along(kValues)) {
    k <- res$history$k[i]
    set.seed(41)
    one <- suppressWarnings(hSearch(k, arl0 = 30, model = model, nRep = 400,
                                    nBoot = 50, nRepBoot = 150, progress = FALSE))
    # Only the pick keeps its runs' paths; the rest of the result is the same.
    if (res$history$k[i] != res$k) one$curve$paths <- NULL
    expect_identical(res$searches[[i]], one)
    row <- res$history[i, ]
    expect_identical(c(row$h, row$arl0, row$SE0, row$ratio),
                     c(one$h, one$arl0, one$SE, one$ratio))
    # arl1: the chart at the fit's profiles, at its adjusted limit, the data
    # from the shifted profiles, on the generator after the design.
    oc <- getARL(one$h, k, p0 = P, p1 = shift, nRep = 400)
    expect_identical(c(row$arl1, row$SE1), c(oc$ARL, oc$SE))
  }
  expect_identical(res$k, res$history$k[which.min(res$history$arl1)])
  # The pick's values: a fresh design from the model and fresh
  # out-of-control runs, on two L'Ecuyer-CMRG streams made after the grid.
  fresh <- ns$.chunkSeeds(2L)
  after <- .Random.seed
  assign(".Random.seed", fresh[[1]], envir = globalenv())
  again <- suppressWarnings(hSearch(res$k, arl0 = 30, model = model, nRep = 400,
                                    nBoot = 50, nRepBoot = 150, progress = FALSE))
  assign(".Random.seed", fresh[[2]], envir = globalenv())
  oc <- getARL(again$h, res$k, p0 = P, p1 = shift, nRep = 400)
  assign(".Random.seed", after, envir = globalenv())
  expect_true(res$fresh)
  expect_identical(res$search, again)
  expect_identical(c(res$h, res$arl0, res$SE0, res$arl1, res$SE1),
                   c(again$h, again$arl0, again$SE, oc$ARL, oc$SE))
  # The model's fields, as hSearch(model = ) has them.
  expect_true(res$riskModel)
  expect_identical(c(res$m, res$cases, res$nBoot, res$nFit, res$nRepBoot),
                   c(60L, 6L, 50L, 50L, 150L))
  expect_null(res$counts)
  expect_equal(unname(res$profiles), unname(P))
})

test_that("a risk model that draws in its fit is fitted once, before the grid's common state", {
  # A fit that takes a uniform: hSearch(model = ) fits once before its
  # refits, so each of kSearch's allowances must start after one fit too.
  rc <- riskCase(M = 4)
  drawing <- function(d) { stats::runif(1); rc$fit(d) }
  model <- riskModel(rc$ref, drawing, rc$predict, cases = rc$cases)
  set.seed(42)
  res <- riskGrid(model, c(0.1, 0.3))
  for (i in 1:2) {
    set.seed(42)
    one <- suppressWarnings(hSearch(res$history$k[i], arl0 = 30, model = model,
                                    nRep = 400, nBoot = 50, nRepBoot = 150,
                                    progress = FALSE))
    expect_identical(res$history$h[i], one$h)
    expect_identical(res$history$ratio[i], one$ratio)
  }
})

test_that("a model with named categories keeps them, and p1 is matched by name", {
  rc <- riskCase(M = 4)
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  set.seed(43)
  res <- riskGrid(model, c(0.1, 0.3))
  expect_identical(colnames(res$p0$profiles), c("alive", "died"))
  expect_identical(colnames(res$p1$profiles), c("alive", "died"))
  expect_identical(colnames(res$profiles), c("alive", "died"))
  # The same odds ratios named in the other order: the same shift.
  set.seed(43)
  named <- suppressWarnings(kSearch(p1 = oddsShift(c(died = 2, alive = 1)),
                                    model = model, arl0 = 30, kValues = c(0.1, 0.3),
                                    nRep = 400, nBoot = 50, nRepBoot = 150,
                                    progress = FALSE))
  expect_identical(named$history, res$history)
  expect_identical(named$p1, res$p1)
  # The shifted profiles: the fit's, the odds of "died" doubled.
  P <- rc$predict(rc$fit(rc$ref), rc$cases)
  S <- t(apply(P, 1, function(p) c(p[1], 2 * p[2]) / (p[1] + 2 * p[2])))
  expect_equal(unname(res$p1$profiles[order(res$p0$profiles[, 2]), ]),
               unname(S[order(P[, 2]), ]))
  # A matrix p1 of the shifted profiles, row by row, is the same shift.
  set.seed(43)
  byRows <- suppressWarnings(kSearch(p1 = S, model = model, arl0 = 30,
                                     kValues = c(0.1, 0.3), nRep = 400, nBoot = 50,
                                     nRepBoot = 150, progress = FALSE))
  expect_equal(byRows$history, res$history)
  # A chart from the design reads the data's categories by name.
  x <- factor(c("alive", "died", "alive", "alive"), levels = c("alive", "died"))
  chart <- catCusum(x, p0 = P, design = res)
  expect_identical(c(chart$k, chart$h), c(res$k, res$h))
})

test_that("kSearch(model = ) refuses what does not apply, before anything is fitted or drawn", {
  # Each call is refused with its message, the generator untouched.
  refusedBeforeAnyDraw <- function(calls) {
    for (cs in calls) {
      set.seed(1)
      before <- .Random.seed
      expect_error(do.call(kSearch, c(cs[[1]], progress = FALSE)), cs[[2]],
                   info = cs[[2]])
      expect_identical(.Random.seed, before)
    }
  }
  rc <- riskCase(M = 4)
  fitted <- 0
  counting <- function(d) { fitted <<- fitted + 1; rc$fit(d) }
  good <- riskModel(rc$ref, counting, rc$predict, cases = rc$cases)
  shift <- oddsShift(c(1, 2))
  cases <- list(
    list(list(p1 = shift, model = list()), "'model' must be a risk model"),
    list(list(model = good), "'p1' is missing"),
    list(list(p1 = shift, model = good, p0 = c(0.5, 0.5)), "'p0' does not apply to a design from a risk model"),
    list(list(p1 = shift, model = good, reference = c(a = 10, b = 20)), "'reference' does not apply"),
    list(list(p1 = shift, model = good, within = 10, alpha = 0.1), "'within' does not apply"),
    list(list(p1 = shift, model = good, alpha = 0.1), "'alpha' does not apply"),
    list(list(p1 = shift, model = good, cl = "cluster"), "'cl' does not apply"),
    list(list(p1 = shift, model = good, pseudo = 0.5), "'pseudo' does not apply"),
    list(list(p1 = shift, model = good, maxRL = 5000), "'maxRL' does not apply"),
    list(list(p1 = shift, model = good, weights = rep(1, 4)), "give the cases' weights to riskModel\\(\\)"),
    list(list(p1 = shift, model = good, nFit = 50), "'nFit' does not apply"),
    list(list(p1 = shift, model = good, coverage = 1), "'coverage'"),
    list(list(p1 = shift, model = good, nBoot = 20), "'nBoot' must be at least 50"),
    list(list(p1 = shift, model = good, nRepBoot = 0), "'nRepBoot'"),
    list(list(p1 = shift, model = good, kValues = c(0.1, -1)), "'kValues'"),
    list(list(p1 = shift, model = good, n = 0), "'n'"))
  refusedBeforeAnyDraw(cases)
  expect_equal(fitted, 0)
  # What needs the fit's profiles is checked after the fit, before any draw.
  after <- list(
    list(list(p1 = shift, model = good, kValues = c(0.1, 50)), "'kValues'"),
    list(list(p1 = oddsShift(c(1, 2, 3)), model = good), "3 odds ratios"),
    list(list(p1 = function(p) p, model = good), "'p1' equals 'p0'"),
    list(list(p1 = shift, model = good, arl0 = 1), "'arl0'"),
    list(list(p1 = shift, model = good, nRep = 0), "'nRep'"),
    list(list(p1 = shift, model = good, tau = -1), "'tau'"),
    list(list(p1 = shift, model = good, Uh = "a"), "'Uh'"),
    list(list(p1 = shift, model = good, sizes = 3), "unused argument"))
  refusedBeforeAnyDraw(after)
})

test_that("print, summary and plot of a grid from a risk model say what its limits are adjusted for", {
  rc <- riskCase()
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  set.seed(44)
  res <- riskGrid(model, c(0.1, 0.3))
  out <- capture.output(print(res))
  expect_match(paste(out, collapse = " "),
               "adjusted for risk profiles of 6 cases from a model fitted to 60 reference cases")
  expect_match(out, "kSearch Procedure", all = FALSE)
  sm <- capture.output(print(summary(res)))
  expect_match(paste(sm, collapse = " "), "model fitted to 60 reference cases")
  # The table has every allowance's raise of the target.
  header <- grep("^ +k +h +arl0", sm, value = TRUE)
  expect_match(header, "ratio")
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit(unlink(file))
  expect_silent(plot(res))
  grDevices::dev.off()
  expect_gt(file.size(file), 1000)
  # A grid from a reference says what its limits are adjusted for too.
  set.seed(45)
  ref <- suppressWarnings(kSearch(p1 = c(.3, .3, .4), reference = as.table(c(a = 12, b = 10, c = 8)),
                                  kValues = c(0.2, 0.5), arl0 = 15, nRep = 300,
                                  nBoot = 60, nRepBoot = 200, progress = FALSE))
  expect_match(paste(capture.output(print(ref)), collapse = " "),
               "adjusted for p0 estimated from m = 30 reference observations")
})

test_that("the bar of a grid of adjusted designs moves within each allowance and changes nothing", {
  rc <- riskCase(M = 4)
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  run <- function(progress) {
    set.seed(46)
    suppressWarnings(kSearch(p1 = oddsShift(c(1, 2)), model = model, arl0 = 30,
                             kValues = c(0.1, 0.3), nRep = 300, nBoot = 50,
                             nRepBoot = 100, progress = progress))
  }
  out <- capture.output(shown <- run(TRUE))
  expect_identical(shown, run(FALSE))
  # The shares shown: many within the three steps (two allowances and the
  # fresh design), rising to 100%.
  out <- paste(out, collapse = "")
  pct <- as.integer(regmatches(out, gregexpr("[0-9]+(?=%)", out, perl = TRUE))[[1]])
  expect_gt(length(unique(pct)), 20L)
  expect_identical(max(pct), 100L)
  expect_false(is.unsorted(pct))
  # The same for a grid designed from a reference.
  fromRef <- function(progress) {
    set.seed(47)
    suppressWarnings(kSearch(p1 = c(.3, .3, .4), reference = as.table(c(a = 14, b = 9, c = 7)),
                             kValues = c(0.2, 0.5), arl0 = 15, nRep = 300, nBoot = 60,
                             nRepBoot = 200, progress = progress))
  }
  out <- paste(capture.output(shown <- fromRef(TRUE)), collapse = "")
  expect_identical(shown, fromRef(FALSE))
  pct <- as.integer(regmatches(out, gregexpr("[0-9]+(?=%)", out, perl = TRUE))[[1]])
  expect_gt(length(unique(pct)), 20L)
  expect_false(is.unsorted(pct))
})
