# hSearch(reference = ): the limit adjusted by the bootstrap of the data's
# law under the chart held at the estimate.

refCounts <- as.table(c(a = 14, b = 9, c = 7))      # m = 30, d = 3
phat <- as.vector(refCounts) / 30
adjusted <- function(...) {
  hSearch(0.5, reference = refCounts, arl0 = 15, nRep = 400, nBoot = 60,
          nRepBoot = 400, progress = FALSE, ...)
}

# The bootstrap's references read in plain R: nBoot samples of m from p,
# a sample whose estimate gives no chart (an empty category without a
# pseudo-count, or k at or above the allowance bound) drawn again.
bootCounts <- function(nBoot, m, p, k, pseudo = 0) {
  counts <- rmultinom(nBoot, m, p)
  redrawn <- 0L
  repeat {
    est <- sweep(counts + pseudo, 2, colSums(counts) + nrow(counts) * pseudo, "/")
    low <- apply(est, 2, min)
    bad <- which(low <= 0 | k >= (1 - low) / low)
    if (!length(bad)) return(list(counts = counts, redrawn = redrawn))
    redrawn <- redrawn + length(bad)
    counts[, bad] <- rmultinom(length(bad), m, p)
  }
}

# The coverage quantile read in plain R: the log ratios of the simulated
# replicates (the first references) fitted by lm() as a full quadratic in
# the estimate's coordinates (log(p*/p^) weighted by sqrt(p^), in another
# orthonormal basis of the directions orthogonal to sqrt(p^)); every
# reference's fitted value plus every residual scaled to the residual
# degrees of freedom; the coverage order statistic of these.
plainQuantile <- function(ratio, charts, phat, coverage = 0.9) {
  d <- length(phat)
  B <- svd(diag(d) - tcrossprod(sqrt(phat)))$u[, seq_len(d - 1)]
  Z <- as.data.frame(t(crossprod(B, log(charts / phat) * sqrt(phat))))
  names(Z) <- c("a", "b")
  fit <- lm(log(ratio) ~ poly(a, b, degree = 2, raw = TRUE),
            data = Z[seq_along(ratio), ])
  e <- residuals(fit) * sqrt(length(ratio) / df.residual(fit))
  v <- sort(outer(predict(fit, newdata = Z), e, "+"))
  list(ratio = exp(v[ceiling(coverage * length(v) - 1e-9)]),
       R2 = summary(fit)$r.squared, fitted = exp(predict(fit, newdata = Z)))
}

test_that("the bootstrap is the algorithm read in plain R under the same seed", {
  set.seed(11)
  res <- suppressWarnings(adjusted())
  # Its draws come first, then the searches from the generator state after
  # them.
  set.seed(11)
  drawn <- bootCounts(60, 30, phat, 0.5)
  plug <- suppressWarnings(hSearch(0.5, phat, arl0 = 15, nRep = 400, progress = FALSE))
  expect_identical(res$hPlugin, plug$h)
  expect_identical(res$arl0Plugin, plug$arl0)
  expect_identical(unname(res$p0), phat)
  expect_identical(names(res$p0), c("a", "b", "c"))
  expect_identical(res$redrawnBoot, drawn$redrawn)
  # The raised target: the 90% point of the fitted ratios with the
  # residuals added (the first 50 of the 60 references simulated); the
  # adjusted limit is the smallest h of the plug-in runs' curve that
  # reaches it.
  expect_identical(res$nFit, 50L)
  expect_identical(nrow(res$boot), 50L)
  expect_true(all(is.finite(res$boot$ratio) & res$boot$ratio > 0))
  charts <- sweep(drawn$counts, 2, 30, "/")
  plain <- plainQuantile(res$boot$ratio, charts, phat)
  expect_equal(res$ratio, plain$ratio, tolerance = 1e-10)
  expect_equal(res$fit$R2, plain$R2, tolerance = 1e-10)
  expect_equal(res$fit$fitted, unname(plain$fitted), tolerance = 1e-10)
  ratio <- res$ratio
  expect_gt(ratio, 1)
  raised <- ratio * 15
  expect_gte(res$arl0, raised)
  expect_lt(predict(res$curve, res$Lh * (1 - 1e-9))$ARL, raised)
  expect_gt(res$h, res$hPlugin)
  expect_equal(res$arl0, predict(res$curve, res$h)$ARL)
  expect_identical(res$history$h[nrow(res$history)], res$h)
  # A replicate whose reference is the user's own has the estimate as its
  # chart and its law: on the same random numbers (and as many runs) its
  # limit is the plug-in one.
  mine <- which(colSums(abs(drawn$counts[, 1:50] - c(14, 9, 7))) == 0)
  skip_if(length(mine) == 0L, "no replicate drew the reference's own counts")
  expect_identical(res$boot$h[mine], rep(plug$h, length(mine)))
})

test_that("the quantile's rule for replicates without a finite ratio, on made-up replicates", {
  # Made-up replicates: ratios a known quadratic of the first coordinate
  # plus noise; some cannot reach the target (Inf), some are past it at
  # the lowest h (0). Those count at either end; the others' fitted
  # distribution gives the rest, at the level left between the ends.
  set.seed(4)
  phat <- c(.5, .3, .2)
  charts <- rmultinom(200, 100, phat) / 100
  terms <- dorvik:::.bootTerms(charts, phat)
  y <- 0.3 + 2 * terms[, 1] + 8 * terms[, 1]^2 + rnorm(200, sd = 0.02)
  make <- function(nInf, n0, nFit = 60) {
    r <- exp(y[1:nFit])
    r[seq_len(nInf)] <- Inf
    r[nInf + seq_len(n0)] <- 0
    data.frame(ratio = r, SE = 1, arl0 = 100, SEOwn = 1, arlOwn = 100)
  }
  cases <- list(list(0, 0), list(3, 0), list(0, 4), list(2, 5))
  for (cs in cases) {
    boot <- make(cs[[1]], cs[[2]])
    q <- dorvik:::.bootQuantile(boot, terms, 0.9)
    ok <- is.finite(boot$ratio) & boot$ratio > 0
    X <- cbind(1, terms)
    fit <- lm.fit(X[which(ok), ], log(boot$ratio[ok]))
    e <- fit$residuals * sqrt(sum(ok) / (sum(ok) - fit$rank))
    v <- sort(outer(drop(X %*% fit$coefficients), e, "+"))
    level <- (0.9 - cs[[2]] / 60) / (1 - (cs[[1]] + cs[[2]]) / 60)
    expect_equal(q$ratio, exp(v[ceiling(level * length(v) - 1e-9)]),
                 label = sprintf("%d Inf, %d zero", cs[[1]], cs[[2]]))
    expect_lt(q$fit$residualSD, 0.03)
  }
  # More than 1 - coverage of them unreachable: no ratio guarantees it.
  expect_identical(dorvik:::.bootQuantile(make(6, 0), terms, 0.9)$ratio, Inf)
  # Coverage left to the zeros alone: no raise.
  expect_identical(dorvik:::.bootQuantile(make(0, 55), terms, 0.9)$ratio, 0)
  # The fit does not depend on which basis of the directions is used.
  expect_equal(dorvik:::.bootQuantile(make(0, 0), terms, 0.9)$ratio,
               plainQuantile(exp(y[1:60]), charts, phat)$ratio, tolerance = 1e-10)
})

test_that("each replicate's limit and ratio agree with independent runs", {
  set.seed(5)
  res <- suppressWarnings(adjusted())
  set.seed(5)
  drawn <- bootCounts(60, 30, phat, 0.5)
  charts <- sweep(drawn$counts, 2, 30, "/")
  for (b in c(which.min(res$boot$ratio), which.max(res$boot$ratio))) {
    chart <- charts[, b]
    set.seed(100 + b)
    # The chart p* at its limit, with the data from the estimate: the target.
    law <- getARL(res$boot$h[b], 0.5, chart, p1 = phat, nRep = 20000)
    expect_gte(res$boot$arl0[b], 15)
    expect_lt(abs(law$ARL - res$boot$arl0[b]),
              4 * sqrt(law$SE^2 + res$boot$SE[b]^2), label = sprintf("replicate %d", b))
    # With the data from its own estimate: the replicate's arlOwn.
    own <- getARL(res$boot$h[b], 0.5, chart, nRep = 20000)
    expect_lt(abs(own$ARL - res$boot$arlOwn[b]),
              4 * sqrt(own$SE^2 + (res$boot$arlOwn[b] / sqrt(400))^2),
              label = sprintf("replicate %d", b))
  }
})

test_that("a rare category: references without it are drawn again, or shrunk", {
  ref <- as.table(c(ok = 48, rare = 2))
  set.seed(2)
  res <- suppressWarnings(hSearch(2, reference = ref, arl0 = 60, nRep = 300,
                                  nBoot = 50, nRepBoot = 200, progress = FALSE))
  set.seed(2)
  drawn <- bootCounts(50, 50, c(.96, .04), 2)
  expect_identical(res$redrawnBoot, drawn$redrawn)
  expect_gt(res$redrawnBoot, 0L)
  expect_identical(res$emptyBoot, 0L)
  expect_true(all(is.finite(res$boot$ratio)))
  out <- capture.output(print(res))
  expect_match(out, sprintf("%d drawn again", res$redrawnBoot), all = FALSE)
  # With a pseudo-count an empty category is a chart like any other.
  set.seed(2)
  shrunk <- suppressWarnings(hSearch(2, reference = ref, arl0 = 60, nRep = 300,
                                     nBoot = 50, nRepBoot = 200, pseudo = 0.5,
                                     progress = FALSE))
  set.seed(2)
  drawn <- bootCounts(50, 50, (c(48, 2) + 0.5) / 51, 2, pseudo = 0.5)
  expect_identical(shrunk$redrawnBoot, drawn$redrawn)
  expect_identical(shrunk$emptyBoot, sum(drawn$counts[2, ] == 0))
  expect_gt(shrunk$emptyBoot, 0L)
  expect_equal(unname(shrunk$p0), (c(48, 2) + 0.5) / 51)
})

test_that("an adjusted design is reproducible under set.seed for any number of workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  cl1 <- newCluster(1); cl2 <- newCluster(2)
  on.exit({ parallel::stopCluster(cl1); parallel::stopCluster(cl2) })
  runs <- lapply(list(cl1, cl2, cl2), function(cl) {
    set.seed(7)
    suppressWarnings(adjusted(cl = cl))
  })
  expect_identical(runs[[1]]$boot, runs[[2]]$boot)
  expect_identical(runs[[1]]$h, runs[[2]]$h)
  expect_identical(runs[[2]][c("h", "arl0", "ratio", "boot")],
                   runs[[3]][c("h", "arl0", "ratio", "boot")])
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
    list(list(reference = refCounts, nFit = 10), "'nFit' must be a single whole number from 20"),
    list(list(reference = refCounts, nBoot = 100, nFit = 101), "'nFit' must be at most 'nBoot' = 100"),
    list(list(reference = as.table(c(20, 20, 20, 20, 20)), nFit = 20),
         "'nFit' must be at least 25 for d = 5 categories"),
    list(list(p0 = phat, nFit = 60), "'nFit' applies only to a design from a reference"),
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

test_that("a false-alarm design from a reference: the plug-in search, the raised probability and the replicates", {
  alarm <- function(...) {
    suppressWarnings(hSearch(0.5, reference = refCounts, within = 10, alpha = 0.2,
                             nRep = 400, nBoot = 60, nRepBoot = 400, progress = FALSE, ...))
  }
  set.seed(21)
  res <- alarm()
  expect_identical(class(res), c("dorvikAdjustedSearch", "dorvikAlarmSearch",
                                 "dorvikHSearch", "dorvikSearch"))
  expect_identical(names(res$p0), c("a", "b", "c"))
  # The draws first, then the plug-in false-alarm search at the estimate.
  set.seed(21)
  drawn <- bootCounts(60, 30, phat, 0.5)
  plug <- suppressWarnings(hSearch(0.5, phat, within = 10, alpha = 0.2, nRep = 400,
                                   progress = FALSE))
  expect_identical(res$hPlugin, plug$h)
  expect_identical(res$falseAlarmPlugin, plug$falseAlarm)
  # The ratio in the scale of -log(1 - P), the quantile as for an ARL
  # design, and the probability asked of the estimate from it.
  charts <- sweep(drawn$counts, 2, 30, "/")
  expect_equal(res$ratio, plainQuantile(res$boot$ratio, charts, phat)$ratio,
               tolerance = 1e-10)
  expect_gt(res$ratio, 1)
  expect_equal(res$alphaAdjusted, 1 - 0.8^(1 / res$ratio))
  expect_lte(res$falseAlarm, res$alphaAdjusted)
  expect_gte(res$h, res$hPlugin)
  # The returned h is the least of the plug-in runs' curve that meets it.
  below <- pRunLength(res$curve, 10, h = res$Lh * (1 - 1e-9))$P
  expect_gt(below, res$alphaAdjusted)
  # A replicate's ratio against independent runs of its chart with the
  # data from its own estimate, at its limit.
  for (b in c(which.min(res$boot$ratio), which.max(res$boot$ratio))) {
    set.seed(300 + b)
    own <- arlCurve(0.5, charts[, b], hMax = res$boot$h[b], nRep = 20000)
    P <- pRunLength(own, 10, h = res$boot$h[b])$P
    # The replicate's probability from its ratio, of 4 x 400 runs stopped
    # at within.
    Prep <- 1 - 0.8^(1 / res$boot$ratio[b])
    expect_lt(abs(Prep - P), 4 * sqrt(P * (1 - P) * (1 / 1600 + 1 / 20000)),
              label = sprintf("replicate %d", b))
  }
  out <- capture.output(print(res))
  expect_match(out, "true P(RL <= 10) <= 0.2 with probability about 0.9", fixed = TRUE, all = FALSE)
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit(unlink(file))
  expect_silent(plot(res))
  grDevices::dev.off()
  # arl0 and within together, as for a given p0: refused.
  expect_error(hSearch(0.5, reference = refCounts, arl0 = 20, within = 10, alpha = 0.2),
               "either 'arl0'.*or 'within' and 'alpha'")
})

test_that("kSearch(reference = ): every allowance's limit is the adjusted one from the same state", {
  p1 <- c(.3, .3, .4)
  ks <- function(...) {
    suppressWarnings(kSearch(p1 = p1, reference = refCounts, kValues = c(0.2, 0.5),
                             arl0 = 15, nRep = 400, nBoot = 60, nRepBoot = 400,
                             progress = FALSE, ...))
  }
  set.seed(8)
  res <- ks()
  expect_identical(class(res), c("dorvikAdjustedKSearch", "dorvikKSearch", "dorvikSearch"))
  for (s in res$searches) expect_s3_class(s, "dorvikAdjustedSearch")
  expect_identical(names(res$p0), c("a", "b", "c"))
  expect_identical(res$m, 30)
  for (k in c(0.2, 0.5)) {
    set.seed(8)
    one <- suppressWarnings(hSearch(k, reference = refCounts, arl0 = 15, nRep = 400,
                                    nBoot = 60, nRepBoot = 400, progress = FALSE))
    row <- res$history[res$history$k == k, ]
    expect_identical(row$h, one$h)
    expect_identical(row$ratio, one$ratio)
    expect_identical(row$arl0, one$arl0)
  }
  # arl1: the chart at the estimate, its adjusted limit, data from p1.
  set.seed(9)
  pick <- res$history[res$history$k == res$k, ]
  check <- getARL(pick$h, res$k, unname(res$p0), p1 = p1, nRep = 20000)
  expect_lt(abs(check$ARL - pick$arl1), 4 * sqrt(check$SE^2 + pick$SE1^2))
  cases <- list(
    list(list(p0 = phat, p1 = p1, reference = refCounts), "either 'p0'.*not both"),
    list(list(p1 = p1, reference = refCounts, maxRL = 5000), "'maxRL' applies to a given 'p0' only"),
    list(list(p0 = phat, p1 = p1, nFit = 60), "'nFit' applies only to a design from a reference"),
    list(list(p1 = p1, reference = refCounts, nBoot = 20), "'nBoot' must be at least 50"),
    list(list(p1 = p1), "give either 'p0'"))
  for (cs in cases) {
    set.seed(1)
    before <- .Random.seed
    expect_error(do.call(kSearch, c(cs[[1]], progress = FALSE)), cs[[2]])
    expect_identical(.Random.seed, before)
  }
})
