# arlProfile(): one chart under many shifts, every shift from the same
# generator state.

test_that("every shift's ARL is getARL() from the generator state at the call", {
  p0 <- rep(0.25, 4)
  p1 <- list(p0, c(0.4, 0.2, 0.2, 0.2), c(0.55, 0.15, 0.15, 0.15))
  for (tau in c(0L, 5L)) {
    set.seed(61)
    pr <- quietNearLimit(arlProfile(5, 0.5, p0, p1, shift = c(0, 0.15, 0.3), tau = tau, nRep = 300))
    after <- .Random.seed
    for (j in seq_along(p1)) {
      set.seed(61)
      g <- quietNearLimit(getARL(5, 0.5, p0, p1[[j]], nRep = 300, tau = tau))
      expect_identical(c(pr$ARL[j], pr$SE[j]), c(g$ARL, g$SE))
    }
    # The generator is left where the last shift left it.
    expect_identical(after, .Random.seed)
  }
  expect_identical(pr$inControl, c(TRUE, FALSE, FALSE))
  expect_identical(pr$shift, c(0, 0.15, 0.3))
  expect_equal(pr$upper - pr$ARL, qnorm(0.975) * pr$SE)
  # One change point per shift: the profile over tau of one shift.
  set.seed(64)
  pt <- quietNearLimit(arlProfile(5, 0.5, p0, rep(p1[3], 3), tau = c(0, 10, 30), nRep = 300))
  for (j in 1:3) {
    set.seed(64)
    g <- quietNearLimit(getARL(5, 0.5, p0, p1[[3]], nRep = 300, tau = c(0, 10, 30)[j]))
    expect_identical(pt$ARL[j], g$ARL)
  }
  expect_identical(pt$tau, c(0L, 10L, 30L))
  # A matrix of shifts, one per row, is the same profile.
  set.seed(61)
  pm <- quietNearLimit(arlProfile(5, 0.5, p0, do.call(rbind, p1), shift = c(0, 0.15, 0.3),
                   tau = 5, nRep = 300))
  expect_identical(pm$ARL, pr$ARL)
})

test_that("on a cluster every shift is getARL() on the cluster from the same state", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  cl <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cl))
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  parallel::clusterCall(cl, setPaths, .libPaths())
  p0 <- rep(0.25, 4)
  p1 <- list(c(0.4, 0.2, 0.2, 0.2), c(0.55, 0.15, 0.15, 0.15))
  set.seed(62)
  pr <- quietNearLimit(arlProfile(5, 0.5, p0, p1, nRep = 1500, cl = cl))
  for (j in 1:2) {
    set.seed(62)
    g <- quietNearLimit(getARL(5, 0.5, p0, p1[[j]], nRep = 1500, cl = cl))
    expect_identical(pr$ARL[j], g$ARL)
  }
})

test_that("bad shifts are refused by name before any draw", {
  p0 <- rep(0.25, 4)
  state <- rngState()
  expect_error(arlProfile(5, 0.5, p0), "'p1' is missing")
  expect_error(arlProfile(5, 0.5, p0, list(p0, c(0.5, 0.5))),
               "'p1\\[\\[2\\]\\]' must have the same length as 'p0' \\(4\\)")
  expect_error(arlProfile(5, 0.5, p0, list(p0, c(0.5, 0.5, 0.5, 0))),
               "'p1\\[\\[2\\]\\]' must sum to 1")
  expect_error(arlProfile(5, 0.5, p0, matrix(0.5, 2, 2)),
               "'p1' as a matrix must be numeric with one row per shift")
  expect_error(arlProfile(5, 0.5, p0, list(p0), shift = 1:2),
               "'shift' must give one value per shift in 'p1' \\(1\\); got 2")
  expect_error(arlProfile(-1, 0.5, p0, list(p0)), "'h' must be")
  expect_error(arlProfile(5, 0.5, p0, list(p0, p0, p0), tau = 1:2),
               "'tau' must be one change point, or one per shift \\(3\\)")
  expect_error(arlProfile(5, 0.5, p0, list(p0, p0), tau = c(1, -1)),
               "'tau\\[2\\]' must be a single whole number from 0")
  expect_identical(.Random.seed, state)
})

test_that("the profile prints and plots against the named shift", {
  set.seed(63)
  delta <- c(0, 0.1, 0.2)
  pr <- arlProfile(4, 0.5, rep(0.25, 4),
                   lapply(delta, function(d) c(0.25 + d, rep(0.25 - d / 3, 3))),
                   shift = delta, nRep = 200)
  expect_match(capture.output(print(pr))[1], "3 shifts on common random numbers")
  pdf(NULL)
  on.exit(dev.off())
  plot(pr)
  expect_true(par("ylog"))
  expect_identical(attr(pr, "shiftName"), "delta")
})

test_that("named shifts keep their names in the table, the summary and the plot", {
  p0 <- c(good = 0.7, fair = 0.2, poor = 0.1)
  worse <- c(good = 0.6, fair = 0.2, poor = 0.2)
  better <- c(0.8, 0.15, 0.05)
  forms <- list(list = list(none = p0, worse = worse, better = better),
                matrix = rbind(none = p0, worse = worse, better = better))
  for (nm in names(forms)) {
    set.seed(65)
    pr <- quietNearLimit(arlProfile(6.3, 0.5, p0, forms[[nm]], nRep = 200))
    expect_identical(pr$name, c("none", "worse", "better"), info = nm)
    expect_identical(as.data.frame(pr)$name, pr$name, info = nm)
    out <- capture.output(print(pr))
    expect_match(out[3L], "^ index +name", info = nm)
    expect_match(capture.output(print(summary(pr)))[3L],
                 sprintf("detected soonest: shift '%s'", pr$name[which.min(pr$ARL)]),
                 info = nm)
    p <- recordPlot(function() plot(pr))
    expect_identical(p$axes$labels, "none worse better", info = nm)
    expect_identical(hiddenParts(p), character(0), info = nm)
  }
  # the same ARLs as without the names, and no name column without them
  set.seed(65)
  plain <- quietNearLimit(arlProfile(6.3, 0.5, p0, unname(forms$list), nRep = 200))
  expect_null(plain$name)
  expect_identical(plain$ARL, pr$ARL)
  shifts <- as.data.frame(forms$matrix)
  rownames(shifts) <- NULL                # a data frame's own row numbers
  set.seed(65)
  frame <- quietNearLimit(arlProfile(6.3, 0.5, p0, shifts, nRep = 200))
  expect_null(frame$name)
  expect_identical(frame$ARL, pr$ARL)
})

test_that("summary and as.data.frame read the profile's rows", {
  set.seed(64)
  delta <- c(0, 0.1, 0.2)
  pr <- arlProfile(4, 0.5, rep(0.25, 4),
                   lapply(delta, function(d) c(0.25 + d, rep(0.25 - d / 3, 3))),
                   shift = delta, nRep = 300)
  df <- as.data.frame(pr)
  expect_identical(class(df), "data.frame")
  expect_null(attr(df, "p0"))
  expect_identical(df$ARL, pr$ARL)
  s <- summary(pr)
  expect_identical(s$arl0, pr$ARL[1])
  expect_equal(s$table$ratio, pr$ARL / pr$ARL[1])
  expect_identical(s$fastest, which.min(ifelse(pr$inControl, Inf, pr$ARL)))
  out <- capture.output(print(s))
  expect_match(out[2], sprintf("in-control ARL \\(p1 = p0\\): %s", format(pr$ARL[1], digits = 4)))
  expect_match(out[3], sprintf("detected soonest: shift %s", format(delta[s$fastest])))
  # Without an in-control shift there is no ratio.
  set.seed(64)
  shifted <- arlProfile(4, 0.5, rep(0.25, 4), list(c(0.4, 0.2, 0.2, 0.2)), nRep = 100)
  expect_true(is.na(summary(shifted)$table$ratio))
  expect_match(capture.output(print(summary(shifted)))[2], "no shift is p1 = p0")
})
