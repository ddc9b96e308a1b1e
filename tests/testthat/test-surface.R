# The public surface: the leading arguments callers pass by position where
# they were, then the common arguments in one order on every function that
# has them, and the renamed arguments' old names working with a warning.

# The common arguments, in the order every function keeps among those it has.
commonOrder <- c("arl0", "nRep", "tau", "n", "within", "alpha", "maxRL",
                 "weights", "reference", "model", "coverage", "nBoot",
                 "nRepBoot", "nFit", "pseudo", "replicates", "method", "cl",
                 "progress")

# Each function's leading arguments, passed by position.
leading <- list(
  getARL = c("h", "k", "p0", "p1"), arlProfile = c("h", "k", "p0", "p1"),
  delayProfile = c("h", "k", "p0", "p1"), arlCurve = c("k", "p0", "p1"),
  hSearch = c("k", "p0"), kSearch = c("p0", "p1"),
  chartGuarantee = c("h", "k", "reference"), referenceSize = c("k", "p0", "m"),
  pRunLength = c("x", "within"), catCusum = c("x", "p0", "k", "h"))

test_that("the leading arguments stay where callers pass them by position", {
  for (fn in names(leading)) {
    f <- names(formals(getExportedValue("dorvik", fn)))
    expect_identical(f[seq_along(leading[[fn]])], leading[[fn]], info = fn)
  }
})

test_that("every function has the common arguments it takes in one order", {
  for (fn in setdiff(names(leading), "catCusum")) {
    f <- setdiff(names(formals(getExportedValue("dorvik", fn))), leading[[fn]])
    common <- f[f %in% commonOrder]
    expect_identical(common, commonOrder[commonOrder %in% common], info = fn)
  }
  # cl and progress close every list that has them, the deprecated names
  # (kept for one release) aside.
  deprecated <- c("tol", "m")
  for (fn in setdiff(names(leading), "catCusum")) {
    f <- names(formals(getExportedValue("dorvik", fn)))
    f <- f[!(f %in% deprecated & seq_along(f) == length(f))]
    tail <- intersect(c("cl", "progress"), f)
    if (length(tail)) expect_identical(utils::tail(f, length(tail)), tail, info = fn)
  }
})

test_that("the designs take the estimator's argument, and no function has '...' for arguments of its own", {
  for (fn in c("hSearch", "kSearch", "referenceSize")) {
    expect_identical(eval(formals(getExportedValue("dorvik", fn))$method),
                     c("auto", "runs", "cycles"), info = fn)
  }
  for (fn in names(leading)) {
    expect_false("..." %in% names(formals(getExportedValue("dorvik", fn))), info = fn)
  }
})

test_that("a renamed argument's old name works, with a deprecation warning, and gives what the new one gives", {
  p0 <- rep(0.25, 4)
  p1 <- c(0.4, 0.2, 0.2, 0.2)
  set.seed(3)
  a <- delayProfile(5, 1, p0, p1, tau = c(0, 10), nRep = 300, steadyTol = 0.05)
  set.seed(3)
  expect_warning(b <- delayProfile(5, 1, p0, p1, tau = c(0, 10), nRep = 300, tol = 0.05),
                 class = "deprecatedWarning")
  expect_identical(b, a)
  expect_error(delayProfile(5, 1, p0, p1, tol = 0.05, steadyTol = 0.05), "one too many")
  set.seed(4)
  cv <- arlCurve(1, p0, hMax = 6, nRep = 300)
  expect_warning(old <- pRunLength(cv, m = c(5, 50), h = 6), "pRunLength\\(within =\\)",
                 class = "deprecatedWarning")
  expect_identical(old, pRunLength(cv, within = c(5, 50), h = 6))
  expect_identical(names(old)[2L], "within")
})

test_that("every internal function's name has a leading dot", {
  ns <- asNamespace("dorvik")
  exported <- getNamespaceExports("dorvik")
  methods <- unlist(lapply(unclass(getNamespaceInfo("dorvik", "S3methods"))[, 3L], identity))
  own <- setdiff(ls(ns), c(exported, methods))
  fns <- own[vapply(own, function(n) is.function(get(n, envir = ns)), TRUE)]
  expect_identical(fns[!startsWith(fns, ".")], character(0))
})
