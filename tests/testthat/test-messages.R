# Refusals that say what the user gave and how to mend it, naming only
# arguments the function takes.

test_that("a reference of probabilities or measurements, and a data frame of labels, are told apart", {
  set.seed(1)
  measured <- rnorm(100)
  probs <- c(0.2, 0.3, 0.5)
  f <- factor(sample(c("a", "b"), 30, TRUE))
  asMeasurements <- "'reference' must be category labels .* entry 1 is -0.626.*, a measurement: categorise the measurements first, as catCut\\(x, catBreaks\\(x, d = 3\\)\\) does"
  asProbabilities <- "'reference' holds the in-control data .*not probabilities; its 3 entries sum to 1, as p0's do: give them as 'p0'"
  cases <- list(
    list(quote(hSearch(k = 0.5, reference = measured, progress = FALSE)), asMeasurements),
    list(quote(kSearch(p1 = c(0.3, 0.3, 0.4), reference = measured, progress = FALSE)), asMeasurements),
    list(quote(chartGuarantee(h = 5, k = 0.5, reference = measured, progress = FALSE)), asMeasurements),
    list(quote(hSearch(k = 0.5, reference = probs, progress = FALSE)), asProbabilities),
    list(quote(chartGuarantee(h = 5, k = 0.5, reference = probs, progress = FALSE)), asProbabilities),
    list(quote(estimateP0(probs)), asProbabilities),
    # functions that take 'breaks' keep pointing at them
    list(quote(estimateP0(measured)), "measurements need 'breaks'"),
    list(quote(catCusum(data.frame(outcome = f), p0 = c(a = 0.5, b = 0.5), k = 0.5, h = 3)),
         "'x' is a data frame, which is read as counts .*one column \"outcome\" holds labels: give the column itself, x\\$outcome"),
    list(quote(catCusum(f, reference = data.frame(y = f), k = 0.5, h = 3)),
         "'reference' is a data frame, .*: give the column itself, reference\\$y"),
    list(quote(update(catCusum(f, p0 = c(a = 0.5, b = 0.5), k = 0.5, h = 3), data.frame(y = f[1:3]))),
         "'newdata' is a data frame, .*: give the column itself, newdata\\$y"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]])[1L])
  # What is refused nowhere else stays accepted.
  expect_silent(estimateP0(c(1, 2, 2, 3)))
})

test_that("a target past the runs' cap names maxRL where the call can raise it", {
  p0 <- rep(0.25, 4)
  rc <- riskCase()
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  cases <- list(
    list(quote(hSearch(k = 1, p0 = p0, arl0 = 1e5, progress = FALSE)),
         "'arl0' must be a single finite number > 1 and < 25001, the runs' cap maxRL .*got 1e\\+05: give a larger 'maxRL'$"),
    list(quote(hSearch(k = 1, p0 = p0, arl0 = 1e5, maxRL = 50000, progress = FALSE)),
         "< 50000, the runs' cap maxRL .*give a larger 'maxRL'$"),
    list(quote(referenceSize(k = 1, p0 = p0, m = 50, arl0 = 1e5, progress = FALSE)),
         "'arl0' must be .*< 25001, the runs' cap maxRL .*; this design runs at that cap$"),
    list(quote(hSearch(k = 0.3, arl0 = 1e5, model = model, progress = FALSE)),
         "; this design runs at that cap$"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], info = deparse(cs[[1]])[1L])
})

test_that("a p0 whose columns are named in part says how to name them", {
  set.seed(2)
  a <- runif(10, 0.2, 0.3); b <- runif(10, 0.2, 0.3)
  x <- sample(1:3, 10, TRUE)
  expect_error(catCusum(x, p0 = cbind(a, b, 1 - a - b), k = 0.5, h = 3),
               paste0("category 3 has no name \\(named: a, b\\): name it, as ",
                      "cbind\\(a, b, c = 1 - a - b\\) does, or drop the names with unname\\(\\)"))
  ok <- catCusum(x, p0 = cbind(a, b, c = 1 - a - b), k = 0.5, h = 3)
  expect_identical(ok$categories, c("a", "b", "c"))
  expect_identical(catCusum(x, p0 = unname(cbind(a, b, 1 - a - b)), k = 0.5, h = 3)$statistic,
                   ok$statistic)
})

test_that("a chart that barely signals at h = 0 asks for a smaller k, not another arl0 or maxRL", {
  for (cs in list(list(p = 1e-7, arl0 = 1000), list(p = 1e-7, arl0 = 24000), list(p = 1e-5, arl0 = 1000))) {
    set.seed(1)
    err <- expect_error(hSearch(k = 1, p0 = c(1 - cs$p, cs$p), arl0 = cs$arl0, nRep = 200,
                                progress = FALSE), class = "dorvikUnreachable")
    expect_match(conditionMessage(err), paste0(
      "already at h = 0 the in-control ARL is at least .* runs reach the cap of 25001 ",
      "observations without a signal\\): with k = 1 the chart barely signals, so choose a smaller 'k'$"),
      info = paste(cs$p, cs$arl0))
    expect_false(grepl("larger 'arl0'|larger 'maxRL'|smaller 'arl0'", conditionMessage(err)))
  }
})
