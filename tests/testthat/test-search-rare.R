# Rare categories in a reference: the warning at design time, and the
# design whose replicates are draws of p0 from its posterior.

rareRef <- as.table(c(a = 110, b = 40, c = 0))      # m = 150, "c" never seen

test_that("a category with 0 to 3 counts is warned of with its counts and what they mean", {
  cases <- data.frame(c = c(0, 2, 3), warned = TRUE)
  cases <- rbind(cases, data.frame(c = 4, warned = FALSE))
  for (i in seq_len(nrow(cases))) {
    ref <- as.table(c(a = 110, b = 40, c = cases$c[i]))
    set.seed(1)
    w <- character(0)
    res <- withCallingHandlers(
      hSearch(1, reference = ref, arl0 = 100, pseudo = 0.5, nRep = 500, nBoot = 50,
              nRepBoot = 200, progress = FALSE),
      warning = function(x) { w <<- c(w, conditionMessage(x)); invokeRestart("muffleWarning") })
    rare <- grep("^rare category", w, value = TRUE)
    expect_identical(length(rare) == 1L, cases$warned[i], label = sprintf("c = %d", cases$c[i]))
    if (!cases$warned[i]) next
    m <- sum(ref)
    expect_match(rare, sprintf("\"c\" has %d of the m = %d reference observations", cases$c[i], m),
                 fixed = TRUE)
    up <- qbeta(0.9, cases$c[i] + 1, m - cases$c[i])
    expect_match(rare, sprintf("up to %s at 90%%", format(up, digits = 3)), fixed = TRUE)
    # Where its single observation from rest passes h, the chart signals at
    # about each one: the ARL bound at the share's upper bound is named.
    level <- (1 - res$p0[["c"]]) / res$p0[["c"]] - 1
    expect_identical(grepl(sprintf("at most about %s", format(1 / up, digits = 3)), rare,
                           fixed = TRUE), level > res$h)
    expect_match(rare, "replicates = \"posterior\"", fixed = TRUE)
    expect_true(rare %in% res$messages)
  }
})

test_that("replicates = \"posterior\": Dirichlet draws, each draw's limit, their coverage quantile", {
  set.seed(7)
  res <- suppressWarnings(hSearch(1, reference = rareRef, arl0 = 60, pseudo = 0.5, nRep = 1000,
                                  nBoot = 60, nRepBoot = 200, replicates = "posterior",
                                  progress = FALSE))
  # The draws come first: Dirichlet(counts + 1) as normalised gammas.
  set.seed(7)
  a <- c(110, 40, 0) + 1
  g <- matrix(rgamma(3 * 60, shape = rep(a, 60)), 3)
  expect_equal(unname(res$laws), sweep(g, 2, colSums(g), "/"))
  expect_identical(rownames(res$laws), c("a", "b", "c"))
  expect_identical(res$replicates, "posterior")
  expect_identical(nrow(res$boot), 60L)
  # The limit: the 90% point (type 1) of the draws' limits.
  expect_identical(res$h, sort(res$boot$h)[54L])
  expect_equal(res$arl0, predict(res$curve, res$h)$ARL)
  expect_equal(res$ratio, res$arl0 / 60)
  # A draw's limit meets the target on data from that draw (independent
  # runs, chart at the estimate).
  for (i in c(which.min(res$boot$h), order(res$boot$h)[30L])) {
    set.seed(100 + i)
    law <- getARL(res$boot$h[i], 1, unname(res$p0), p1 = res$laws[, i], nRep = 20000)
    expect_lt(abs(law$ARL - res$boot$arl0[i]), 4 * sqrt(law$SE^2 + res$boot$SE[i]^2),
              label = sprintf("draw %d", i))
    expect_gte(res$boot$arl0[i], 60)
  }
  out <- paste(capture.output(print(res)), collapse = " ")
  expect_match(out, "60 draws of p0 from its posterior given the counts", fixed = TRUE)
  expect_match(res$messages, "drawn from the posterior of p0 given the counts, which allows for it",
               all = FALSE)
})

test_that("replicates is checked, and refused where it does not apply", {
  expect_error(hSearch(1, reference = rareRef, pseudo = 0.5, replicates = "posterior ",
                       progress = FALSE), "'replicates' must be \"bootstrap\" or \"posterior\"")
  expect_error(hSearch(1, p0 = c(.5, .5), replicates = "posterior", progress = FALSE),
               "'replicates' applies only to a design from a reference")
  expect_error(hSearch(1, reference = rareRef, pseudo = 0.5, within = 20, alpha = .1,
                       replicates = "posterior", nBoot = 50, progress = FALSE),
               "takes an 'arl0' target only")
})

test_that("chartGuarantee and kSearch from a reference warn of a rare category too", {
  warnings <- function(expr) {
    w <- character(0)
    withCallingHandlers(expr, warning = function(x) {
      w <<- c(w, conditionMessage(x)); invokeRestart("muffleWarning")
    })
    grep("^rare category", w, value = TRUE)
  }
  set.seed(3)
  g <- warnings(chartGuarantee(8, 1, reference = rareRef, pseudo = 0.5, nRep = 500,
                               nBoot = 100, nRepBoot = 200, progress = FALSE))
  set.seed(3)
  k <- warnings(kSearch(p1 = c(.6, .3, .1), reference = rareRef,
                        pseudo = 0.5, kValues = c(.5, 1), arl0 = 50, nRep = 300,
                        nBoot = 50, nRepBoot = 200, progress = FALSE))
  for (w in list(g, k)) {
    expect_length(w, 1L)
    expect_match(w, "\"c\" has 0 of the m = 150 reference observations", fixed = TRUE)
    # Neither takes replicates = "posterior": not offered there.
    expect_false(grepl("posterior", w))
  }
})
