# chartGuarantee(): bounds for the true in-control ARL and P(RL <= within)
# of a chart in use, from the reference its p0 was estimated from.

guaranteeRef <- local({
  set.seed(777)
  p <- c(low = 0.5, mid = 0.3, high = 0.2)
  list(p = p, small = factor(sample(names(p), 150, TRUE, prob = p), levels = names(p)))
})

test_that("the bounds order, carry the estimate's names and repeat under the same seed", {
  ref <- guaranteeRef$small
  set.seed(31)
  g <- chartGuarantee(h = 5, k = 0.5, reference = ref, within = 100, nRep = 2000,
                      nBoot = 200, progress = FALSE)
  set.seed(31)
  again <- chartGuarantee(h = 5, k = 0.5, reference = ref, within = 100, nRep = 2000,
                          nBoot = 200, progress = FALSE)
  expect_identical(g, again)
  expect_s3_class(g, "dorvikGuarantee")
  expect_identical(names(g$p0), names(guaranteeRef$p))
  expect_equal(unname(g$p0), as.vector(table(ref)) / length(ref))
  a <- g$arl0
  expect_true(a[["lower"]] <= a[["bound"]] && a[["bound"]] <= a[["upper"]])
  expect_equal(a[["bound"]], a[["estimate"]] / g$ratio[["bound"]])
  p <- g$falseAlarm
  expect_true(all(p > 0 & p < 1))
  expect_true(p[["lower"]] <= p[["bound"]] && p[["bound"]] <= p[["upper"]])
  # a short reference: the plug-in value is optimistic at the upper quantile
  expect_true(g$ratio[["bound"]] > 1)
  expect_true(p[["bound"]] > p[["estimate"]])
  expect_identical(nrow(g$boot), g$nFit)
  df <- as.data.frame(g)
  expect_identical(df$quantity, c("ARL", "P(RL <= 100)"))
  expect_identical(df$side, c("lower", "upper"))
  expect_equal(df$bound, c(a[["bound"]], p[["bound"]]))
  out <- capture.output(print(g))
  expect_true(any(grepl(sprintf("true in-control ARL >= %s", format(a[["bound"]], digits = 4)),
                        out, fixed = TRUE)))
  expect_true(any(grepl("P(RL <= 100)", capture.output(print(summary(g))), fixed = TRUE)))
})

test_that("the plug-in values and a replicate's ARLs agree with independent runs", {
  ref <- guaranteeRef$small
  set.seed(8)
  g <- chartGuarantee(h = 5, k = 0.5, reference = ref, within = 50, nRep = 4000,
                      nBoot = 200, progress = FALSE)
  ind <- getARL(h = 5, k = 0.5, p0 = g$p0, nRep = 4000)
  expect_lt(abs(g$arl0[["estimate"]] - ind$ARL), 5 * sqrt(g$SE^2 + ind$SE^2))
  pInd <- mean(ind$runLengths <= 50)
  expect_lt(abs(g$falseAlarm[["estimate"]] - pInd),
            5 * sqrt(2 * pInd * (1 - pInd) / 4000))
  # the replicates' ARLs with their data from the estimate: spread around
  # the plug-in value, their own above and below it
  expect_true(all(g$boot$ratio > 0 & is.finite(g$boot$ratio)))
  expect_true(any(g$boot$ratio > 1) && any(g$boot$ratio < 1))
})

test_that("a reference of a million observations leaves almost no doubt; a short one much", {
  p <- guaranteeRef$p
  long <- as.table(setNames(round(1e6 * p), names(p)))
  short <- as.table(setNames(round(60 * p), names(p)))
  res <- lapply(list(long = long, short = short), function(ref) {
    set.seed(3)
    # (the long reference's log ratios are all noise: a fit's misfit is
    # measured against their variance and may be warned about)
    suppressWarnings(chartGuarantee(h = 5, k = 0.5, reference = ref, nRep = 2000,
                                    nBoot = 200, progress = FALSE))
  })
  lo <- res$long$arl0
  # what is left is the replicates' Monte Carlo noise (300 runs each)
  expect_lt(lo[["upper"]] / lo[["lower"]], 1.3)
  expect_gt(lo[["bound"]] / lo[["estimate"]], 0.9)
  sh <- res$short$arl0
  expect_gt(sh[["upper"]] / sh[["lower"]], 2)
  expect_lt(sh[["bound"]] / sh[["estimate"]], lo[["bound"]] / lo[["estimate"]])
})

test_that("chartGuarantee() refuses bad arguments before simulating", {
  ref <- guaranteeRef$small
  bad <- list(
    list(args = list(h = -1), msg = "'h' must be"),
    list(args = list(h = Inf), msg = "'h' must be a single finite number"),
    list(args = list(k = -0.5), msg = "'k' must be"),
    list(args = list(k = 10), msg = "'k'"),
    list(args = list(coverage = 1), msg = "'coverage' must be"),
    list(args = list(within = 0), msg = "'within' must be"),
    list(args = list(nRep = 10), msg = "'nRep' must be"),
    list(args = list(nBoot = 60, coverage = 0.9), msg = "at least 100 for coverage = 0.9"),
    list(args = list(reference = factor(rep("a", 20), levels = c("a", "b"))),
         msg = "'reference' must have observations in at least two categories"))
  for (b in bad) {
    args <- modifyList(list(h = 5, k = 0.5, reference = ref, progress = FALSE), b$args)
    expect_error(do.call(chartGuarantee, args), b$msg, fixed = TRUE)
  }
  expect_error(chartGuarantee(h = 5, k = 0.5), "'reference' must be given", fixed = TRUE)
})

test_that("the limit of the adjusted design guarantees about its target, the plug-in limit less", {
  ref <- guaranteeRef$small
  set.seed(4)
  d <- suppressWarnings(hSearch(k = 0.5, reference = ref, arl0 = 100, nRep = 4000,
                                nBoot = 200, progress = FALSE))
  guarantee <- function(h) {
    set.seed(4)
    suppressWarnings(chartGuarantee(h = h, k = 0.5, reference = ref, nRep = 4000,
                                    nBoot = 200, progress = FALSE))$arl0
  }
  adjusted <- guarantee(d$h)
  expect_gt(adjusted[["bound"]], 0.7 * 100)
  expect_lt(adjusted[["bound"]], 1.5 * 100)
  # the plug-in limit has an ARL above the target at the estimate, and
  # guarantees less than the target
  plugin <- guarantee(d$hPlugin)
  expect_gt(plugin[["estimate"]], 100)
  expect_lt(plugin[["bound"]], 100)
})

test_that("the interval's ends are the estimate over the ratio's quantiles, read the right way round", {
  # Replicates whose log ratio is exactly 0.5 z in a single term z: the fit
  # is exact, and the ratio's quantiles are those of exp(0.5 z) over all
  # 1000 references (type 1).
  z <- ((1:1000) - 500.5) / 250
  z <- z[c(seq(1, 1000, by = 20), setdiff(1:1000, seq(1, 1000, by = 20)))]
  terms <- matrix(z, ncol = 1L)
  frame <- data.frame(arl0 = 100, SE = 0, arlOwn = 100 * exp(0.5 * z[1:50]), SEOwn = 0,
                      ratio = exp(0.5 * z[1:50]), capped = 0L)
  zs <- sort(z)
  q05 <- exp(0.5 * zs[50])
  q95 <- exp(0.5 * zs[950])
  A <- 200
  cases <- list(
    list(bound = 150, lower = A / q95, upper = A / q05),
    # the one-sided bound stays inside the interval
    list(bound = A / q95 / 2, lower = A / q95 / 2, upper = A / q05),
    list(bound = 3 * A / q05, lower = A / q95, upper = 3 * A / q05))
  for (cs in cases) {
    int <- dorvik:::.guaranteeInterval(A, frame, terms, 0.9, cs$bound)
    expect_equal(unname(int$ratio), c(q05, q95), tolerance = 1e-12)
    expect_equal(unname(int$T), c(cs$lower, cs$upper), tolerance = 1e-12)
  }
  # A plug-in ratio above 1 in most references (an optimistic estimate)
  # pulls both ends below the estimate's value, not above it.
  up <- frame
  up$ratio <- up$ratio * 4
  int <- dorvik:::.guaranteeInterval(A, up, terms, 0.9, 50)
  expect_lt(int$T[["upper"]], A)
  expect_equal(unname(int$T), c(A / (4 * q95), A / (4 * q05)), tolerance = 1e-12)
})

test_that("an interval replicate reads both ARLs at the chart's own limit", {
  ref <- guaranteeRef$small
  set.seed(12)
  g <- chartGuarantee(h = 5, k = 0.5, reference = ref, within = 50, nRep = 2000,
                      nBoot = 200, nRepBoot = 2000, progress = FALSE)
  bi <- g$bootInterval
  expect_identical(nrow(bi), g$nFit)
  expect_equal(bi$ratio, bi$arlOwn / bi$arl0)
  # the first replicate's chart, rebuilt from its reference, against
  # independent runs at h = 5 with the data from the estimate and its own
  set.seed(12)
  counts <- stats::rmultinom(200, g$m, g$p0)
  chart <- counts[, 1] / g$m
  set.seed(99)
  own <- getARL(h = 5, k = 0.5, p0 = chart, nRep = 4000)
  expect_lt(abs(bi$arlOwn[1] - own$ARL), 5 * sqrt(bi$SEOwn[1]^2 + own$SE^2))
  set.seed(98)
  runs <- dorvik:::.runs(0.5, chart, unname(g$p0), 0L, 4000L)
  runs$continue(5)
  at <- runs$at(5)
  expect_lt(abs(bi$arl0[1] - at$ARL), 5 * sqrt(bi$SE[1]^2 + at$SE^2))
  # the ends are the estimate over the interval ratio's quantiles, the
  # one-sided bound inside
  a <- g$arl0
  expect_equal(a[["upper"]], max(a[["estimate"]] / g$ratioInterval[["lower"]], a[["bound"]]))
  expect_equal(a[["lower"]], max(1, min(a[["estimate"]] / g$ratioInterval[["upper"]], a[["bound"]])))
  toP <- function(T) -expm1(-50 / T)
  AP <- 50 / -log1p(-g$falseAlarm[["estimate"]])
  expect_equal(g$falseAlarm[["lower"]],
               toP(max(AP / g$ratioIntervalFalseAlarm[["lower"]], 50 / -log1p(-g$falseAlarm[["bound"]]))))
})

test_that("a guarantee on a cluster is the same for 1, 2 and 3 workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  cls <- lapply(1:3, newCluster)
  on.exit(for (cl in cls) parallel::stopCluster(cl))
  ref <- guaranteeRef$small
  runs <- lapply(cls, function(cl) {
    set.seed(21)
    g <- chartGuarantee(h = 5, k = 0.5, reference = ref, within = 50, nRep = 2500,
                        nBoot = 200, cl = cl, progress = FALSE)
    g$after <- stats::runif(1)
    g
  })
  expect_identical(runs[[1]], runs[[2]])
  expect_identical(runs[[1]], runs[[3]])
  g <- runs[[1]]
  expect_s3_class(g, "dorvikGuarantee")
  expect_identical(nrow(g$boot), g$nFit)
  expect_identical(nrow(g$bootInterval), g$nFit)
  # the second level too, drawn in the session and run on the workers
  expect_identical(nrow(g$bootSecond), dorvik:::.guaranteeSecondPer * g$nFit)
  expect_identical(g$student$model, "full")
  a <- g$arl0
  expect_true(a[["lower"]] <= a[["bound"]] && a[["bound"]] <= a[["upper"]])
  # the clustered plug-in value against independent serial runs
  ind <- getARL(h = 5, k = 0.5, p0 = g$p0, nRep = 4000)
  expect_lt(abs(a[["estimate"]] - ind$ARL), 5 * sqrt(g$SE^2 + ind$SE^2))
})

test_that("chartGuarantee() refuses a cl that is not a cluster before simulating", {
  ref <- guaranteeRef$small
  for (cl in list("a cluster", 1:2, list())) {
    set.seed(1)
    before <- .Random.seed
    expect_error(chartGuarantee(h = 5, k = 0.5, reference = ref, cl = cl, progress = FALSE),
                 "'cl' must be a cluster made by parallel::makeCluster()", fixed = TRUE)
    expect_identical(.Random.seed, before)
  }
})

test_that("a bound the design's replicates leave infinite is read at the chart's own limit", {
  # A reference with 9 of 200 in the rare category: nearly every replicate
  # reaches the target already at h = 0 (ratio 0), which once gave
  # "true ARL >= Inf".
  set.seed(1000003 * 200 + 51)
  ref <- sample(4, 200, TRUE, prob = c(0.6, 0.2, 0.15, 0.05))
  expect_identical(tabulate(ref, 4), c(125L, 37L, 29L, 9L))
  g <- suppressWarnings(chartGuarantee(18.5, 1, reference = factor(ref, levels = 1:4),
                                       within = 200, progress = FALSE))
  expect_identical(unname(g$ratio[["bound"]]), 0)
  expect_true(all(is.finite(g$arl0)))
  # The bound at coverage 0.9 lies between the interval's ends, read at
  # 0.95 and 0.05 of the same replicates' ratios.
  expect_true(g$arl0[["lower"]] < g$arl0[["bound"]] &&
                g$arl0[["bound"]] < g$arl0[["upper"]])
  expect_match(paste(g$messages, collapse = " "),
               "give no usable bound for the in-control ARL", fixed = TRUE)
  expect_false(any(grepl("Inf", capture.output(print(g)), fixed = TRUE)))
})

test_that("the studentised interval is the pivot read back at the estimate, against plain R", {
  # A tiny case whose second level follows the model exactly: log ratio mu +
  # gamma'z + (beta + B z)'t in the coordinates z of the replicate it is drawn
  # around and t of its own estimate around that one, so the fit recovers
  # mu, gamma, beta and B, and each first-level log ratio e must become
  # mu + (e - mu - gamma'z) / s(z), s(z) = |beta + B z| / |beta| kept in
  # [1/2, 2]; the interval's ends are then A over the type-1 quantiles of
  # those ratios at 0.95 (lower end) and 0.05 (upper end).
  coords <- function(c, centre) {
    # log(c / centre) * sqrt(centre) in the directions orthogonal to sqrt(centre)
    d <- length(centre)
    Q <- qr.Q(qr(cbind(sqrt(centre), diag(d))))[, -1L, drop = FALSE]
    t(crossprod(Q, log(c / centre) * sqrt(centre)))
  }
  set.seed(2024)
  phat <- c(a = 0.5, b = 0.3, c = 0.2)
  nFit <- 30L
  charts <- stats::rmultinom(nFit, 200, phat) / 200
  charts2 <- do.call(cbind, lapply(seq_len(nFit), function(j) stats::rmultinom(2, 200, charts[, j]) / 200))
  replicate <- rep(seq_len(nFit), each = 2L)
  z <- coords(charts, phat)
  t2 <- do.call(rbind, lapply(seq_along(replicate), function(i) coords(charts2[, i, drop = FALSE], charts[, replicate[i]])))
  mu <- 0.1
  gamma <- c(-0.5, 0.8)
  beta <- c(3, -2)
  B <- matrix(c(60, -10, 15, 90), 2)   # column a: the slope's change per unit of z_a
  slope <- function(zz) beta + B %*% zz
  y2 <- mu + drop(z[replicate, ] %*% gamma) +
    vapply(seq_along(replicate), function(i) sum(slope(z[replicate[i], ]) * t2[i, ]), 0)
  e <- stats::rnorm(nFit, 0.1, 0.35)
  rows <- data.frame(arl0 = 100, SE = 1, arlOwn = 100 * exp(e), SEOwn = 1, ratio = exp(e),
                     capped = 0L, nObs = 1)
  second <- list(rows = data.frame(ratio = exp(y2), capped = 0L, replicate = replicate),
                 charts = charts2)
  st <- dorvik:::.guaranteeStudent(rows, second, charts, phat)
  expect_identical(st$model, "full")
  s <- apply(z, 1L, function(zz) sqrt(sum(slope(zz)^2))) / sqrt(sum(beta^2))
  expect_true(any(s > 2 | s < 0.5) && any(s > 0.5 & s < 2))   # the clamp is exercised, not everywhere
  s <- pmin(pmax(s, 0.5), 2)
  want <- mu + (e - mu - drop(z %*% gamma)) / s
  expect_equal(st$scale, s, tolerance = 1e-8)
  expect_equal(log(st$frame$ratio), want, tolerance = 1e-8)
  # Read with terms that the studentised log ratios fit exactly, the ends
  # are A over their type-1 quantiles, the right way round.
  A <- 300
  int <- dorvik:::.guaranteeInterval(A, st$frame, matrix(want, ncol = 1L), 0.9, bound = A)
  v <- sort(want)
  expect_equal(unname(int$ratio), exp(v[c(ceiling(0.05 * nFit), ceiling(0.95 * nFit))]),
               tolerance = 1e-10)
  expect_equal(unname(int$T), c(min(A, A / exp(v[ceiling(0.95 * nFit)])),
                                max(A, A / exp(v[ceiling(0.05 * nFit)]))), tolerance = 1e-10)
  # Beside the plain ratios each end is the farther of the two readings.
  both <- dorvik:::.guaranteeInterval(A, st$frame, cbind(want, e), 0.9, bound = A,
                                      plain = dorvik:::.guaranteeFrame(rows))
  w <- sort(e)
  k <- c(ceiling(0.05 * nFit), ceiling(0.95 * nFit))
  q <- c(min(exp(v[k[1]]), exp(w[k[1]])), max(exp(v[k[2]]), exp(w[k[2]])))
  expect_false(isTRUE(all.equal(v[k], w[k])))
  expect_equal(unname(both$ratio), q, tolerance = 1e-10)
  expect_equal(unname(both$T), c(min(A, A / q[2]), max(A, A / q[1])), tolerance = 1e-10)
  # A second level with no movement leaves the plain replicates as they are.
  flat <- second
  flat$rows$ratio <- exp(mu + t2 %*% beta)
  st0 <- dorvik:::.guaranteeStudent(rows, flat, charts, phat)
  expect_equal(log(st0$frame$ratio), e, tolerance = 1e-8)
  expect_equal(st0$scale, rep(1, nFit), tolerance = 1e-8)
})

test_that("a guarantee's second level is drawn around each interval replicate and run at h", {
  ref <- guaranteeRef$small
  set.seed(12)
  g <- chartGuarantee(h = 5, k = 0.5, reference = ref, within = 50, nRep = 2000,
                      nBoot = 200, progress = FALSE)
  s2 <- g$bootSecond
  per <- dorvik:::.guaranteeSecondPer
  expect_identical(nrow(s2), per * g$nFit)
  expect_identical(s2$replicate, rep(seq_len(g$nFit), each = per))
  expect_equal(s2$ratio, s2$arlOwn / s2$arl0)
  expect_true(all(is.finite(s2$ratio) & s2$ratio > 0))
  expect_identical(g$student$model, "full")
  expect_identical(length(g$student$scale), g$nFit)
  expect_true(all(g$student$scale >= 0.5 & g$student$scale <= 2))
  # the studentised quantiles make the interval; the plain ones are kept
  a <- g$arl0
  expect_equal(a[["upper"]], max(a[["estimate"]] / g$ratioInterval[["lower"]], a[["bound"]]))
  expect_true(all(is.finite(g$ratioIntervalPlain)) && all(is.finite(g$ratioIntervalPlainFalseAlarm)))
  # .guaranteeSecond() itself: its references drawn from each chart in
  # turn, each run at h with the data from the chart it is drawn around and
  # from its own estimate, against independent runs
  charts <- cbind(c(0.5, 0.3, 0.2), c(0.45, 0.35, 0.2))
  set.seed(5)
  seed <- .Random.seed
  start <- function() assign(".Random.seed", seed, envir = globalenv())
  sec <- dorvik:::.guaranteeSecond(0.5, charts, list(m = 150, pseudo = 0), 5, 1000L, 1L,
                                   NULL, start)
  set.seed(5)
  drawn <- cbind(stats::rmultinom(per, 150, charts[, 1]), stats::rmultinom(per, 150, charts[, 2]))
  expect_equal(sec$charts, drawn / 150)
  expect_identical(sec$rows$replicate, rep(1:2, each = per))
  for (i in c(1L, 2L * per)) {
    j <- sec$rows$replicate[i]
    set.seed(100 + i)
    own <- getARL(h = 5, k = 0.5, p0 = sec$charts[, i], nRep = 4000)
    expect_lt(abs(sec$rows$arlOwn[i] - own$ARL), 5 * sqrt(sec$rows$SEOwn[i]^2 + own$SE^2))
    runs <- dorvik:::.runs(0.5, sec$charts[, i], charts[, j], 0L, 4000L)
    runs$continue(5)
    at <- runs$at(5)
    expect_lt(abs(sec$rows$arl0[i] - at$ARL), 5 * sqrt(sec$rows$SE[i]^2 + at$SE^2))
  }
})
