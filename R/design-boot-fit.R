# The bootstrap's references and the fit of their ratios, shared by the
# adjusted design (design-boot.R), chartGuarantee()'s bounds and intervals
# (design-guarantee.R) and the check of a limit below a step
# (design-steps.R): the references drawn, the model's terms around the
# estimate, and the coverage quantile of the fitted ratios. It calls none
# of those files, so that they do not call each other round.

# The fit of the replicates' log ratios: a full quadratic in the d - 1
# coordinates of the estimate up to .bootFullMax categories; beyond, the
# linear terms and the squared distance only (the full quadratic's
# coefficients grow as d^2 / 2).
.bootFullMax <- 6L
.bootTermCount <- function(d) {
  if (d <= .bootFullMax) 1L + (d - 1L) + (d - 1L) * d / 2L else d + 1L
}

# The model's terms for charts (d x B, one estimate per column) around the
# estimate phat, a row per chart, without the intercept. The coordinates
# are the log ratios log(p*/p^) weighted by sqrt(p^) (about independent
# with variance 1/m each under the bootstrap) in the d - 1 directions
# orthogonal to sqrt(p^), where an estimate moves; the fit does not depend
# on how those directions are chosen.
.bootTerms <- function(charts, phat) {
  d <- length(phat)
  x <- log(charts / phat) * sqrt(phat)
  Q <- qr.Q(qr(cbind(sqrt(phat), diag(d))))[, -1L, drop = FALSE]
  z <- t(crossprod(Q, x))
  if (d > .bootFullMax) return(cbind(z, rowSums(z^2)))
  ij <- which(upper.tri(diag(d - 1L), diag = TRUE), arr.ind = TRUE)
  cbind(z, z[, ij[, 1L], drop = FALSE] * z[, ij[, 2L], drop = FALSE])
}

# The coverage quantile of the ratio from the simulated replicates (boot,
# the first rows of the references' terms) and the terms of all nBoot
# references. A replicate that cannot reach the target (ratio Inf) needs
# more than any other, one past it at the lowest h (ratio 0) nothing: the
# others' share of the quantile is what is left between them. log ratio is
# fitted on the others by least squares; the fitted values of all
# references, each plus every residual (scaled by sqrt(n / (n - rank)),
# the residual degrees of freedom), give the distribution whose quantile
# is taken (type 1). Returns list(ratio, fit): fit has the coefficients,
# R2, the residual SD, the replicates' Monte Carlo noise (from their own
# standard errors), the needed ratios' 10% and 50% points and the fitted
# ratio of every reference.
.bootQuantile <- function(boot, terms, coverage) {
  nFit <- nrow(boot)
  f0 <- mean(boot$ratio == 0)
  fInf <- mean(boot$ratio == Inf)
  ok <- is.finite(boot$ratio) & boot$ratio > 0
  level <- (coverage - f0) / (1 - f0 - fInf)
  fit <- list(rank = NA_integer_, R2 = NA_real_, residualSD = NA_real_,
              noiseSD = NA_real_, coefficients = NULL, misfit = NA_real_,
              lower = NA_real_, median = NA_real_, fitted = NULL)
  if (!(level < 1)) return(list(ratio = Inf, fit = fit))
  if (level <= 0) return(list(ratio = 0, fit = fit))
  X <- cbind(1, terms)
  y <- log(boot$ratio[ok])
  lf <- stats::lm.fit(X[seq_len(nFit)[ok], , drop = FALSE], y)
  n <- length(y)
  if (n - lf$rank < 2L) {
    # Too few replicates reach the target to fit: the order statistic of
    # the simulated ones.
    v <- sort(boot$ratio)
    return(list(ratio = v[ceiling(coverage * nFit - 1e-9)], fit = fit))
  }
  beta <- lf$coefficients
  beta[is.na(beta)] <- 0
  pred <- drop(X %*% beta)
  e <- lf$residuals * sqrt(n / (n - lf$rank))
  v <- sort(as.vector(outer(pred, e, "+")))
  at <- function(q) exp(v[max(1L, ceiling(q * length(v) - 1e-9))])
  noise <- sqrt(mean((boot$SE[ok] / boot$arl0[ok])^2 +
                       (boot$SEOwn[ok] / boot$arlOwn[ok])^2))
  res2 <- sum(lf$residuals^2) / (n - lf$rank)
  fit$fitted <- exp(pred)
  fit[c("rank", "R2", "residualSD", "noiseSD", "coefficients", "misfit",
        "lower", "median")] <- list(
    lf$rank, if (stats::var(y) > 0) 1 - sum(lf$residuals^2) / sum((y - mean(y))^2) else NA_real_,
    sqrt(res2), noise, beta,
    if (stats::var(y) > 0) max(0, res2 - noise^2) / stats::var(y) else 0,
    at(0.1), at(0.5))
  list(ratio = at(level), fit = fit)
}

# The share of the log ratios' variance beyond the fit and the noise above
# which the fit is said to miss (a warning).
.bootMisfitMax <- 0.1

# The bootstrap's references: nBoot samples of m observations from p (d x
# nBoot counts). A sample that gives no chart by the user's own rule (an
# empty category without a pseudo-count, or an estimate under which the
# allowance k never lets the chart signal) is drawn again, as the user
# would have had to collect another reference; redrawn counts how often.
.bootCounts <- function(s, est, nBoot) {
  counts <- stats::rmultinom(nBoot, est$m, s$p0)
  redrawn <- 0L
  for (round in 1:1000) {
    p <- .estimate(counts, est$pseudo)
    low <- apply(p, 2L, min)
    bad <- which(low <= 0 | s$k >= s$n * (1 - low) / low)
    if (length(bad) == 0L) return(list(counts = counts, redrawn = redrawn))
    redrawn <- redrawn + length(bad)
    counts[, bad] <- stats::rmultinom(length(bad), est$m, s$p0)
  }
  stop(sprintf(paste0(
    "the reference cannot be bootstrapped: almost every sample of m = %s ",
    "observations from the estimate has an empty category or gives a chart ",
    "that never signals; give 'pseudo' a count such as 0.5, or use a longer ",
    "reference"), format(est$m)), call. = FALSE)
}
