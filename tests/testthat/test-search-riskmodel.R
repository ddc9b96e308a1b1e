# hSearch(model = riskModel()): the design of a risk-adjusted chart from a
# model fitted to reference cases, against a plain-R reading of the method
# (resample, refit, predict, the replicates' runs from one generator state),
# and its argument checks.

test_that("the risk-model design follows its plain-R reading", {
  rc <- riskCase()
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  k <- 0.3; arl0 <- 20; nRep <- 400; nBoot <- 50; nRepBoot <- 150
  set.seed(31)
  res <- hSearch(k = k, arl0 = arl0, model = model, nRep = nRep,
                 nBoot = nBoot, nRepBoot = nRepBoot, progress = FALSE)

  # The reading: the fit, then every resample refitted and predicted, then
  # the plug-in search and each replicate's runs from the state after them.
  set.seed(31)
  P <- rc$predict(rc$fit(rc$ref), rc$cases)
  Pb <- lapply(seq_len(nBoot), function(i) {
    rows <- sample.int(nrow(rc$ref), nrow(rc$ref), replace = TRUE)
    rc$predict(rc$fit(rc$ref[rows, ]), rc$cases)
  })
  state <- .Random.seed
  expect_true(all(vapply(Pb, min, 0) > 0))

  .Random.seed <<- state
  plug <- hSearch(k = k, p0 = P, arl0 = arl0, nRep = nRep, progress = FALSE)
  expect_equal(res$hPlugin, plug$h)
  expect_equal(res$arl0Plugin, plug$arl0)
  expect_equal(unname(res$profiles), unname(P))
  expect_identical(colnames(res$p0$profiles), c("alive", "died"))

  expect_true(all(res$boot$reached))
  for (i in c(1L, 17L, nBoot)) {
    # The replicate's chart judges against its own refit's profiles; the
    # data follow the fit's (as shifted profiles, row by row) or its own.
    # The replicate's limit comes from a climb (its runs continued level by
    # level on the generator as it goes): against independent runs at it,
    # within their SEs; the own runs go to the limit at once, as getARL's.
    law <- getARL(h = res$boot$h[i], k = k, p0 = Pb[[i]], p1 = P, nRep = 4000)
    expect_lt(abs(law$ARL - res$boot$arl0[i]),
              4 * sqrt(law$SE^2 + res$boot$SE[i]^2))
    expect_gte(res$boot$arl0[i], arl0)
    .Random.seed <<- state
    own <- getARL(h = res$boot$h[i], k = k, p0 = Pb[[i]], nRep = nRepBoot)
    expect_equal(res$boot$arlOwn[i], own$ARL)
    expect_equal(res$boot$ratio[i], own$ARL / arl0)
  }
  ratio <- sort(res$boot$ratio)[ceiling(0.9 * nBoot)]
  expect_equal(res$ratio, ratio)
  expect_true(ratio > 1)   # a short reference: the plug-in chart falls short

  # The adjusted limit: the plug-in runs, continued after the replicates',
  # inverted at the raised target; against independent runs there.
  expect_gte(res$arl0, ratio * arl0)
  expect_gt(res$h, res$hPlugin)
  at <- getARL(h = res$h, k = k, p0 = P, nRep = 4000)
  expect_lt(abs(at$ARL - res$arl0), 4 * sqrt(at$SE^2 + res$SE^2))
  expect_equal(c(res$m, res$cases, res$nBoot, res$nRepBoot, res$coverage),
               c(nrow(rc$ref), nrow(rc$cases), nBoot, nRepBoot, 0.9))
  expect_output(print(res), "model fitted to 60 reference cases")
})

test_that("case weights enter the chart's case mix", {
  rc <- riskCase(M = 3)
  w <- c(1, 0, 3)
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases, weights = w)
  # Two profiles: the limit may sit at a true step (a warning says so).
  set.seed(8)
  res <- suppressWarnings(hSearch(k = 0.3, arl0 = 25, model = model, nRep = 300,
                                  nBoot = 50, nRepBoot = 100, progress = FALSE))
  set.seed(8)
  P <- rc$predict(rc$fit(rc$ref), rc$cases)
  for (i in 1:50) {
    rows <- sample.int(nrow(rc$ref), nrow(rc$ref), replace = TRUE)
    rc$predict(rc$fit(rc$ref[rows, ]), rc$cases)
  }
  plug <- suppressWarnings(hSearch(k = 0.3, p0 = P, weights = w, arl0 = 25,
                                   nRep = 300, progress = FALSE))
  expect_equal(res$hPlugin, plug$h)
  expect_equal(nrow(res$p0$profiles), 2L)
})

test_that("a multinomial risk model keeps its categories", {
  skip_if_not_installed("nnet")
  set.seed(3)
  N <- 150
  ref <- data.frame(x = rnorm(N))
  eta <- cbind(0, 0.5 + ref$x, -0.5 - ref$x)
  pr <- exp(eta) / rowSums(exp(eta))
  ref$y <- factor(apply(pr, 1, function(p) sample(c("low", "mid", "high"), 1, prob = p)),
                  levels = c("low", "mid", "high"))
  model <- riskModel(ref, fit = function(d) nnet::multinom(y ~ x, d, trace = FALSE),
                     predict = function(f, cs) predict(f, cs, type = "probs"),
                     cases = data.frame(x = c(-1, 0, 1)))
  set.seed(4)
  res <- hSearch(k = 0.5, arl0 = 30, model = model, nRep = 300, nBoot = 50,
                 nRepBoot = 100, progress = FALSE)
  expect_identical(colnames(res$p0$profiles), c("low", "mid", "high"))
  expect_equal(nrow(res$boot), 50L)
  expect_gte(res$h, res$hPlugin)
})

test_that("the risk model's arguments are checked before anything is fitted", {
  rc <- riskCase()
  fitted <- 0
  counting <- function(d) { fitted <<- fitted + 1; rc$fit(d) }
  good <- riskModel(rc$ref, counting, rc$predict, cases = rc$cases)
  cases <- list(
    list(quote(riskModel(as.matrix(rc$ref), rc$fit, rc$predict)), "'data' must be a data frame"),
    list(quote(riskModel(rc$ref[1, ], rc$fit, rc$predict)), "'data' must be a data frame of at least two"),
    list(quote(riskModel(rc$ref, "glm", rc$predict)), "'fit' must be a function"),
    list(quote(riskModel(rc$ref, rc$fit, NULL)), "'predict' must be a function"),
    list(quote(riskModel(rc$ref, rc$fit, rc$predict, cases = 1:3)), "'cases' must be a data frame"),
    list(quote(riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases, weights = 1:2)),
         "'weights' must be 6 finite weights"),
    list(quote(hSearch(k = 0.3, model = list())), "'model' must be a risk model"),
    list(quote(hSearch(k = 0.3, model = good, p0 = c(0.5, 0.5))), "'p0' does not apply"),
    list(quote(hSearch(k = 0.3, model = good, within = 10, alpha = 0.1)), "'within' does not apply"),
    list(quote(hSearch(k = 0.3, model = good, weights = rep(1, 6))), "riskModel\\(\\)"),
    list(quote(hSearch(k = 0.3, model = good, pseudo = 1)), "'pseudo' does not apply"),
    list(quote(hSearch(k = 0.3, model = good, coverage = 1)), "'coverage'"),
    list(quote(hSearch(k = 0.3, model = good, nBoot = 20)), "'nBoot' must be at least 50"),
    list(quote(hSearch(k = 0.3, model = good, nRepBoot = 10)), "'nRepBoot'"),
    list(quote(hSearch(k = -1, model = good)), "'k'")
  )
  for (cs in cases) {
    expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]]))
  }
  expect_equal(fitted, 0)
  # Each refusal says why the argument does not apply (the model gives the
  # profiles only for those that would give them).
  why <- list(
    list(quote(hSearch(k = 0.3, model = good, reference = c(a = 1, b = 2))), "'reference' .*: the model gives the profiles$"),
    list(quote(hSearch(k = 0.3, model = good, alpha = 0.1)), "'alpha' .*: it takes an 'arl0' target only$"),
    list(quote(hSearch(k = 0.3, model = good, cl = "cluster")), "'cl' .*: it runs serially \\(leave out 'cl'\\)$"),
    list(quote(hSearch(k = 0.3, model = good, nFit = 50)), "'nFit' .*: 'nFit' sets the bootstrap of a reference sample"),
    list(quote(hSearch(k = 0.3, model = good, pseudo = 1)), "'pseudo' sets the bootstrap of a reference sample"),
    list(quote(hSearch(k = 0.3, model = good, maxRL = 500)), "'maxRL' .*: its runs stop at the default cap of 25001 time points$"),
    list(quote(kSearch(p1 = oddsShift(c(1, 2)), model = good, cl = "cluster")), "'cl' .*: it runs serially"))
  for (cs in why) {
    expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]]))
  }
  expect_equal(fitted, 0)
})

test_that("what predict returns is checked, for the fit and for every refit", {
  rc <- riskCase()
  bad <- list(
    list(function(f, cs) rc$predict(f, cs)[, 2], "must return a matrix of risk profiles"),
    list(function(f, cs) rc$predict(f, cs)[-1, ], "a row for each of the 6 cases"),
    list(function(f, cs) rc$predict(f, cs) * 2, "sum to 1 in every row"))
  for (b in bad) {
    model <- riskModel(rc$ref, rc$fit, b[[1]], cases = rc$cases)
    expect_error(hSearch(k = 0.3, arl0 = 20, model = model, progress = FALSE),
                 b[[2]])
  }
  calls <- 0
  changing <- function(f, cs) {
    calls <<- calls + 1
    p <- rc$predict(f, cs)
    if (calls > 1) cbind(p, other = 0) / 1 else p
  }
  model <- riskModel(rc$ref, rc$fit, changing, cases = rc$cases)
  expect_error(hSearch(k = 0.3, arl0 = 20, model = model, progress = FALSE),
               "returned 3 categories for refit 1 of")
})

test_that("summary() of a risk model gives the case mix its fit predicts", {
  rc <- riskCase(M = 4)
  P <- rc$predict(rc$fit(rc$ref), rc$cases)
  w <- c(1, 2, 3, 4)
  for (weights in list(NULL, w)) {
    model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases, weights = weights)
    sm <- summary(model)
    ww <- if (is.null(weights)) rep(1, 4) else weights
    expect_equal(sm$profiles["mean", ], colSums(P * ww) / sum(ww))
    expect_equal(sm$profiles["min", ], apply(P, 2, min))
    expect_equal(sm$profiles["max", ], apply(P, 2, max))
    expect_identical(colnames(sm$profiles), c("alive", "died"))
    expect_identical(c(sm$m, sm$cases, sm$distinct), c(60L, 4L, 4L))
    out <- capture.output(print(sm))
    expect_identical(out[1], sprintf(
      "Risk model: fitted to 60 reference cases, profiles of 4 cases (%s4 distinct)",
      if (is.null(weights)) "" else "weighted, "))
    expect_true(any(grepl("^mean", out)))
  }
  # What predict returns is checked as in the design.
  bad <- riskModel(rc$ref, rc$fit, function(f, cs) matrix(0.7, nrow(cs), 2), cases = rc$cases)
  expect_error(summary(bad), "'predict' must return probabilities >= 0 that sum to 1")
})

test_that("a refit that loses a rare category is drawn again and counted; errors say which refit", {
  # A model of the outcome's shares alone: a refit on resampled cases that
  # never drew the rare category predicts only the categories it saw.
  set.seed(11)
  ref <- data.frame(y = factor(c(rep("c", 2), sample(c("a", "b"), 98, TRUE)), levels = c("a", "b", "c")))
  shares <- function(d) { tab <- table(droplevels(d$y)); tab / sum(tab) }
  byShare <- function(f, cases) {
    matrix(rep(as.vector(f), each = nrow(cases)), nrow(cases), dimnames = list(NULL, names(f)))
  }
  cases <- data.frame(id = 1:3)
  model <- riskModel(ref, shares, byShare, cases = cases)
  set.seed(12)
  res <- withWarnings(hSearch(k = 0.5, arl0 = 30, model = model, nRep = 300, nBoot = 50,
                              nRepBoot = 100, progress = FALSE))
  lost <- regmatches(res$warnings, regexpr("^[0-9]+(?= refits on resampled reference cases lost a category)",
                                           res$warnings, perl = TRUE))
  expect_length(lost, 1L)
  expect_gt(as.integer(lost), 0L)
  expect_gte(res$value$redrawnBoot, as.integer(lost))
  expect_identical(res$value$lostBoot, as.integer(lost))
  expect_output(print(res$value), sprintf("drawn again \\(no chart from them; %s of them refits that lost a category\\)", lost))
  expect_true(is.finite(res$value$h))
  # Each kind of call in the user's code that fails says where it failed.
  calls <- 0
  failing <- function(at) function(d) {
    calls <<- calls + 1
    if (calls == at) stop("object 'age' not found")
    shares(d)
  }
  cases2 <- list(list(at = 1, msg = "'fit' failed in the fit to all reference cases: object 'age' not found"),
                 list(at = 3, msg = "'fit' failed in refit 2 of 50 \\(on resampled reference cases\\): object 'age' not found"))
  for (cs in cases2) {
    calls <- 0
    m <- riskModel(ref, failing(cs$at), byShare, cases = cases)
    if (cs$at == 1) calls <- 0   # riskModel() itself does not fit
    expect_error(suppressWarnings(hSearch(k = 0.5, arl0 = 30, model = m, nRep = 100, nBoot = 50,
                                          nRepBoot = 100, progress = FALSE)), cs$msg)
  }
  # kSearch() and summary() of the model fit it the same way.
  broken <- riskModel(ref, function(d) stop("object 'age' not found"), byShare, cases = cases)
  expect_error(kSearch(p1 = function(p) p, model = broken, arl0 = 30, kValues = 0.5,
                       progress = FALSE),
               "'fit' failed in the fit to all reference cases: object 'age' not found")
  expect_error(summary(broken), "'fit' failed in the fit to all reference cases")
})

test_that("refits' column names are read by name: a permutation is reordered, other names refused", {
  rc <- riskCase()
  calls <- 0
  renamed <- function(names, order = 1:2) function(f, cs) {
    calls <<- calls + 1
    p <- rc$predict(f, cs)
    if (calls > 1) { p <- p[, order]; colnames(p) <- names[order] }
    p
  }
  plain <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  set.seed(13)
  base <- hSearch(k = 0.3, arl0 = 20, model = plain, nRep = 200, nBoot = 50, nRepBoot = 100,
                  progress = FALSE)
  calls <- 0
  swapped <- riskModel(rc$ref, rc$fit, renamed(c("alive", "died"), 2:1), cases = rc$cases)
  set.seed(13)
  again <- hSearch(k = 0.3, arl0 = 20, model = swapped, nRep = 200, nBoot = 50, nRepBoot = 100,
                   progress = FALSE)
  expect_identical(again$h, base$h)
  expect_identical(again$boot, base$boot)
  calls <- 0
  foreign <- riskModel(rc$ref, rc$fit, renamed(c("hi", "lo")), cases = rc$cases)
  expect_error(hSearch(k = 0.3, arl0 = 20, model = foreign, nRep = 200, nBoot = 50, nRepBoot = 100,
                       progress = FALSE),
               "'predict' named its columns hi, lo for refit 1 of 50 .* but alive, died for the fit to all")
})
