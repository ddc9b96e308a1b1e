# Every result is built by one constructor, with its class's fields
# (R/model-results.R).

newResult <- dorvik:::.newResult
resultFields <- function(x) {
  f <- dorvik:::.resultFields(class(x))
  list(all = sub("[?]$", "", f), needed = sub("[?]$", "", f[!endsWith(f, "?")]))
}

test_that("the constructor refuses a field its class lacks and one it misses", {
  fields <- list(ARL = 1, SE = 0.1, runLengths = NULL, h = 1, k = 0.5,
                 p0 = c(0.5, 0.5), p1 = c(0.5, 0.5), nRep = 10L, tau = 0L,
                 capped = 0L, n = 1L, maxRL = 25001L)
  x <- newResult("dorvikARL", rev(fields))
  expect_identical(class(x), "dorvikARL")
  expect_identical(names(x), names(fields))   # the class's order, not the caller's
  expect_error(newResult("dorvikARL", c(fields, list(extra = 1))), "has no field extra")
  expect_error(newResult("dorvikARL", fields[-2L]), "needs SE")
  # A class made on top of another names the one below; it cannot sit on any other.
  expect_error(newResult("dorvikRiskSearch", list(), on = class(x)),
               "not made on a dorvikARL")
  expect_error(dorvik:::.setField(x, "stoppedBy", "interrupted"), "has no field stoppedBy")
})

test_that("each front end's result has exactly the fields of its class, in order", {
  p <- rep(0.25, 4)
  p1 <- c(0.4, 0.2, 0.2, 0.2)
  set.seed(3)
  results <- list(
    getARL(8, 1, p, nRep = 200),
    arlCurve(k = 1, p0 = p, hMax = 8, nRep = 200),
    hSearch(1, p, arl0 = 50, nRep = 300, progress = FALSE),
    hSearch(1, p, within = 20, alpha = 0.2, nRep = 300, progress = FALSE),
    suppressWarnings(kSearch(p, p1, arl0 = 50, kValues = c(0.5, 1), nRep = 200, progress = FALSE)),
    delayProfile(8, 1, p, p1, tau = c(0, 10), nRep = 200),
    catCusum(c(1, 2, 3, 4, 1, 1, 1, 1), p, k = 1, h = 2.5))
  # and so has what summary() gives of each
  results <- c(results, lapply(results, summary))
  for (x in results) {
    f <- resultFields(x)
    expect_true(all(f$needed %in% names(x)), label = class(x)[1L])
    expect_identical(names(x), intersect(f$all, names(x)), label = class(x)[1L])
  }
  prof <- arlProfile(8, 1, p, list(p, p1), nRep = 200)
  expect_identical(class(prof), c("dorvikProfile", "data.frame"))
  expect_true(all(resultFields(prof)$needed %in% c(names(attributes(prof)), "shiftName")))
})

test_that("the risk-model design is a subclass of the adjusted one", {
  rc <- riskCase()
  model <- riskModel(rc$ref, rc$fit, rc$predict, cases = rc$cases)
  set.seed(31)
  res <- hSearch(k = 0.3, arl0 = 20, model = model, nRep = 200, nBoot = 50,
                 nRepBoot = 100, progress = FALSE)
  expect_identical(class(res), c("dorvikRiskSearch", "dorvikAdjustedSearch",
                                 "dorvikHSearch", "dorvikSearch"))
  # Its methods read its kind from the class: a copy that claims
  # riskModel = FALSE still prints as the risk-model design it is.
  edited <- res
  edited$riskModel <- FALSE
  expect_identical(capture.output(print(edited)), capture.output(print(res)))
  expect_true(any(grepl("risk profiles of 6 cases", capture.output(print(res)))))
})

test_that("a design on posterior draws of p0 is a subclass of the adjusted one", {
  ref <- factor(c(rep("a", 60), rep("b", 25), rep("c", 1)), levels = c("a", "b", "c"))
  set.seed(8)
  res <- suppressWarnings(hSearch(1, reference = ref, arl0 = 40, nRep = 300, nBoot = 50,
                                  nRepBoot = 100, replicates = "posterior", progress = FALSE))
  expect_identical(class(res), c("dorvikPosteriorSearch", "dorvikAdjustedSearch",
                                 "dorvikHSearch", "dorvikSearch"))
  # print reads the kind from the class
  edited <- res
  edited$replicates <- "bootstrap"
  expect_identical(capture.output(print(edited)), capture.output(print(res)))
  expect_true(any(grepl("draws of p0 from its posterior", capture.output(print(res)))))
})
