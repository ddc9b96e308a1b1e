# hSearch(reference = ): the limit adjusted by the bootstrap of the data's
# law under the chart held at the estimate.

refCounts <- as.table(c(a = 14, b = 9, c = 7))      # m = 30, d = 3
phat <- as.vector(refCounts) / 30
adjusted <- function(...) {
  hSearch(0.5, reference = refCounts, arl0 = 15, nRep = 400, nBoot = 60,
          nRepBoot = 400, progress = FALSE, ...)
}

test_that("the bootstrap is the algorithm read in plain R under the same seed", {
  set.seed(11)
  res <- suppressWarnings(adjusted())
  # Its draws: nBoot references of m from the estimate, estimated by the
  # same rule, then the searches from the generator state after them.
  set.seed(11)
  counts <- rmultinom(60, 30, phat)
  plug <- suppressWarnings(hSearch(0.5, phat, arl0 = 15, nRep = 400, progress = FALSE))
  expect_identical(res$hPlugin, plug$h)
  expect_identical(res$arl0Plugin, plug$arl0)
  expect_identical(unname(res$p0), phat)
  expect_identical(names(res$p0), c("a", "b", "c"))
  expect_identical(res$boot$empty, colSums(counts == 0) > 0)
  expect_identical(res$emptyBoot, sum(colSums(counts == 0) > 0))
  # The adjusted limit: the 90% order statistic of the replicates' limits,
  # never below the plug-in limit.
  q <- sort(res$boot$h)[ceiling(0.9 * 60)]
  expect_identical(res$h, max(q, plug$h))
  expect_gt(res$h, res$hPlugin)
  # A replicate whose counts are the reference's own has the estimate as its
  # law: on the same random numbers (and as many runs) its limit is the
  # plug-in one.
  mine <- which(colSums(abs(counts - c(14, 9, 7))) == 0)
  skip_if(length(mine) == 0L, "no replicate drew the reference's own counts")
  expect_identical(res$boot$h[mine], rep(plug$h, length(mine)))
})

test_that("each replicate's limit gives the target under its law", {
  set.seed(5)
  res <- suppressWarnings(adjusted())
  set.seed(5)
  counts <- rmultinom(60, 30, phat)
  for (b in c(which.min(res$boot$h), which.max(res$boot$h))) {
    law <- counts[, b] / 30
    set.seed(100 + b)
    at <- getARL(res$boot$h[b], 0.5, phat, p1 = law, nRep = 20000)
    # The replicate's limit is the smallest at its target (within its own
    # 400 runs' noise): the check by 20000 independent runs agrees.
    expect_lt(abs(at$ARL - res$boot$arl0[b]),
              4 * sqrt(at$SE^2 + res$boot$SE[b]^2), label = sprintf("replicate %d", b))
    expect_gte(res$boot$arl0[b], 15)
  }
  # The result at the estimate: the plug-in runs continued to the adjusted h.
  expect_equal(res$arl0, predict(res$curve, res$h)$ARL)
  expect_gte(res$arl0, res$arl0Plugin)
  expect_identical(res$history$h[nrow(res$history)], res$h)
})

test_that("a rare category: empty replicates are counted and handled", {
  ref <- as.table(c(ok = 96, rare = 4))
  set.seed(2)
  res <- suppressWarnings(hSearch(2, reference = ref, arl0 = 100, nRep = 300,
                                  nBoot = 50, nRepBoot = 200, progress = FALSE))
  set.seed(2)
  counts <- rmultinom(50, 100, c(.96, .04))
  expect_identical(res$emptyBoot, sum(counts[2, ] == 0))
  expect_gt(res$emptyBoot, 0L)
  expect_true(all(is.finite(res$boot$h)))
  out <- capture.output(print(res))
  expect_match(out, sprintf("%d with an empty category", res$emptyBoot), all = FALSE)
  expect_match(out, "adjusted h = .*plug-in|plug-in  h = ", all = FALSE)
})

test_that("an adjusted design is reproducible under set.seed for any number of workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  newCluster <- function(n) {
    cl <- parallel::makeCluster(n)
    setPaths <- function(p) invisible(.libPaths(p))
    environment(setPaths) <- globalenv()
    parallel::clusterCall(cl, setPaths, .libPaths())
    cl
  }
  cl1 <- newCluster(1); cl2 <- newCluster(2)
  on.exit({ parallel::stopCluster(cl1); parallel::stopCluster(cl2) })
  runs <- lapply(list(cl1, cl2, cl2), function(cl) {
    set.seed(7)
    suppressWarnings(adjusted(cl = cl))
  })
  expect_identical(runs[[1]]$boot, runs[[2]]$boot)
  expect_identical(runs[[1]]$h, runs[[2]]$h)
  expect_identical(runs[[2]][c("h", "arl0", "boot")], runs[[3]][c("h", "arl0", "boot")])
  set.seed(7)
  serial <- suppressWarnings(adjusted())
  set.seed(7)
  expect_identical(suppressWarnings(adjusted())$boot, serial$boot)
})

test_that("wrong inputs are refused by name before anything is simulated", {
  cases <- list(
    list(list(p0 = phat, reference = refCounts), "either 'p0'.*not both"),
    list(list(), "either 'p0'.*not neither"),
    list(list(reference = as.table(c(a = 30, b = 0))), "'reference' must have observations in at least two"),
    list(list(reference = refCounts, coverage = 1), "'coverage' must be a single finite number > 0 and < 1"),
    list(list(reference = refCounts, coverage = 0), "'coverage' must be"),
    list(list(reference = refCounts, coverage = "0.9"), "'coverage' must be"),
    list(list(reference = refCounts, nBoot = 20), "'nBoot' must be at least 50 for coverage = 0.9"),
    list(list(reference = refCounts, coverage = 0.99, nBoot = 200), "'nBoot' must be at least 500"),
    list(list(reference = refCounts, nRepBoot = 50), "'nRepBoot' must be a single whole number from 100"),
    list(list(reference = refCounts, pseudo = -1), "'pseudo' must be"),
    list(list(p0 = phat, coverage = 0.95), "'coverage' applies only to a design from a reference"),
    list(list(reference = refCounts, arl0 = 0.5), "'arl0' must be"))
  for (cs in cases) {
    set.seed(1)
    before <- .Random.seed
    expect_error(do.call(hSearch, c(list(k = 0.5), cs[[1]], progress = FALSE)),
                 cs[[2]])
    expect_identical(.Random.seed, before)
  }
})

test_that("plot() of an adjusted design draws both panels", {
  set.seed(3)
  res <- suppressWarnings(adjusted())
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 900, height = 450)
  on.exit(unlink(file))
  expect_silent(plot(res))
  grDevices::dev.off()
  expect_gt(file.size(file), 5000)
})
