# The estimator of p0 from a reference sample, in every form a reference
# takes, and the charts built on it (catCusum(reference = ), design = ).

refLabels <- c(1, 2, 2, 3, 1, 1, 3, 2, 1, 1)   # counts 5, 3, 2 of m = 10

test_that("every form of a reference gives the same counts and estimate", {
  cats <- c("a", "b", "c")
  counts <- matrix(c(2, 1, 0,  3, 2, 2), nrow = 2, byrow = TRUE,
                   dimnames = list(NULL, cats))
  forms <- list(
    integer = list(refLabels, NULL),
    factor = list(factor(cats[refLabels], levels = cats), NULL),
    "factor, other level order" = list(factor(cats[refLabels], levels = rev(cats)),
                                        cats),
    character = list(cats[refLabels], cats),
    "count matrix" = list(counts, NULL),
    "count data frame" = list(as.data.frame(counts), NULL),
    table = list(table(factor(cats[refLabels], levels = cats)), NULL),
    "table, other order" = list(as.table(c(c = 2, a = 5, b = 3)), cats))
  for (nm in names(forms)) {
    f <- forms[[nm]]
    est <- estimateP0(f[[1]], levels = f[[2]])
    expect_equal(as.vector(attr(est, "counts")), c(5, 3, 2), info = nm)
    expect_equal(as.vector(est), c(5, 3, 2) / 10, info = nm)
    if (nm != "integer") expect_identical(names(est), cats, info = nm)
  }
})

test_that("an empty category is refused without a pseudo-count and shrunk with one", {
  x <- c(1, 1, 2, 1, 2)                   # category 3 of 3 is empty
  expect_error(estimateP0(factor(x, levels = 1:3)),
               "no observation in category .3.*'pseudo'")
  est <- estimateP0(factor(x, levels = 1:3), pseudo = 0.5)
  expect_equal(as.vector(est), (c(3, 2, 0) + 0.5) / (5 + 1.5))
  expect_equal(attr(est, "pseudo"), 0.5)
  # One rule everywhere: catCusum() estimates the same.
  fit <- catCusum(c(1, 2, 3), k = 0.5, h = 5, reference = factor(x, levels = 1:3),
                  pseudo = 0.5)
  expect_equal(unname(fit$p0), as.vector(est))
  expect_error(catCusum(c(1, 2, 3), k = 0.5, h = 5, reference = factor(x, levels = 1:3)),
               "no observation in category")
})

test_that("a reference is refused where it cannot give an estimate", {
  cases <- list(
    list(factor(rep("a", 5), levels = c("a", "b")), 0.5, "at least two categories.*all 5"),
    list(factor("a"), 0, "at least two categories"),
    list(c(1, 2, NA), 0, "must not contain NA"),
    list(matrix(c(1, -1, 2, 2), 2), 0, "whole counts >= 0"),
    list(as.table(c(a = 2, b = 1)), -1, "'pseudo' must be a single finite number >= 0"),
    list(NULL, 0, "'reference' must be given"))
  for (cs in cases) expect_error(estimateP0(cs[[1]], pseudo = cs[[2]]), cs[[3]])
  expect_error(estimateP0(as.table(c(a = 2, b = 1)), levels = c("a", "c")),
               "do not match the categories")
})

test_that("character labels of a reference without their categories are refused as such", {
  # Read as integer labels they were "outside the categories (1, 2)".
  ref <- c("a", "b", "a", "c")
  calls <- list(
    estimateP0 = quote(estimateP0(ref)),
    hSearch = quote(hSearch(0.5, reference = ref, arl0 = 50, progress = FALSE)),
    kSearch = quote(kSearch(p1 = c(0.2, 0.3, 0.5), reference = ref, arl0 = 50,
                            progress = FALSE)),
    chartGuarantee = quote(chartGuarantee(5, 0.5, reference = ref, progress = FALSE)),
    catCusum = quote(catCusum(c(1, 2), reference = ref, k = 0.5, h = 5)))
  for (nm in names(calls)) {
    expect_error(eval(calls[[nm]]),
                 "character labels in 'reference' need their categories: pass 'reference' as a factor",
                 fixed = TRUE, info = nm)
  }
  # With their categories they are read as labels.
  expect_equal(as.vector(estimateP0(ref, levels = c("a", "b", "c"))), c(2, 1, 1) / 4)
})

test_that("catCusum(design = ) runs the designed chart and refuses mixed inputs", {
  set.seed(3)
  ref <- factor(sample(c("lo", "mid", "hi"), 300, TRUE), levels = c("lo", "mid", "hi"))
  des <- suppressWarnings(hSearch(0.5, p0 = as.vector(estimateP0(ref)),
                                  arl0 = 30, nRep = 300, progress = FALSE))
  x <- sample(1:3, 80, TRUE, prob = c(.6, .2, .2))
  a <- catCusum(x, design = des)
  b <- catCusum(x, p0 = des$p0, k = des$k, h = des$h)
  expect_identical(a$statistic, b$statistic)
  expect_identical(a$signals, b$signals)
  set.seed(4)
  ks <- suppressWarnings(kSearch(des$p0, c(.5, .25, .25), arl0 = 30,
                                 kValues = c(0.2, 0.5), nRep = 200, progress = FALSE))
  expect_identical(catCusum(x, design = ks)$statistic,
                   catCusum(x, p0 = ks$p0, k = ks$k, h = ks$h)$statistic)
  expect_error(catCusum(x, design = des, k = 1), "do not give 'k'")
  expect_error(catCusum(x, design = des, reference = ref), "do not give 'reference'")
  expect_error(catCusum(x, design = list(h = 1)), "'design' must be a result of hSearch")
  grouped <- suppressWarnings(hSearch(0.5, p0 = des$p0, arl0 = 10, nRep = 200,
                                      n = 5, progress = FALSE))
  expect_warning(catCusum(x, design = grouped), "samples of n = 5.*'x' has samples of 1")
})
