# The estimates from the engine's runs (sim): per change point the runs
# alive after it, CED(tau) = E(T - tau | T > tau) with its SE, and the
# delay in getARL's convention (runs that signal before tau dropped, one
# that signals at tau counted as delay 0) with its SE; then the steady
# state (.delaySteady). SEs with divisor n, as getARL's.
.delayEstimates <- function(sim, tau, tol = 0.01) {
  D <- sim$delay
  N <- nrow(D)
  z <- stats::qnorm(0.975)
  rows <- lapply(seq_along(tau), function(j) {
    x <- D[!is.na(D[, j]), j]
    n <- length(x)
    atTau <- sum(sim$signal == tau[j], na.rm = TRUE)
    ced <- if (n > 0L) mean(x) else NA_real_
    se <- if (n > 0L) sqrt(mean((x - ced)^2) / n) else NA_real_
    m <- n + atTau
    arl <- if (m > 0L) sum(x) / m else NA_real_
    seArl <- if (m > 0L) sqrt((sum(x^2) / m - arl^2) / m) else NA_real_
    c(n, atTau, ced, se, arl, seArl)
  })
  v <- do.call(rbind, rows)
  profile <- data.frame(tau = as.integer(tau), alive = as.integer(v[, 1L]),
                        survival = v[, 1L] / N, CED = v[, 3L], SE = v[, 4L],
                        lower = v[, 3L] - z * v[, 4L], upper = v[, 3L] + z * v[, 4L],
                        atTau = as.integer(v[, 2L]), ARL = v[, 5L], SEARL = v[, 6L],
                        capped = as.integer(sim$capped))
  list(profile = profile, steady = .delaySteady(D, profile, tol))
}

# The SE of CED(tau_j) - CED(tau_l) on the common runs, for every j
# against l: each run's influence on CED(tau_j), alive_ij (D_ij - CED_j) /
# p_j with p_j the share of runs alive after tau_j, differenced between the
# two change points; its variance over the runs, divided by their number.
.delayDiffSE <- function(D, ced, l) {
  N <- nrow(D)
  infl <- function(j) {
    a <- !is.na(D[, j])
    out <- numeric(N)
    out[a] <- (D[a, j] - ced[j]) / (sum(a) / N)
    out
  }
  base <- infl(l)
  vapply(seq_len(ncol(D)), function(j) {
    if (j == l) return(0)
    u <- infl(j) - base
    sqrt(mean((u - mean(u))^2) / N)
  }, 0)
}

# The steady state. CED(tau) settles as tau grows (the statistic of a chart
# still in control forgets its start). Rule: CED at the last change point
# is the steady-state delay, with its SE; it has settled from the first
# change point tau_s such that at tau_s and at every later change point
# CED differs from the last one's by at most 2 SEs of the difference (on
# the common runs) or by at most tol times the last CED. settled is FALSE
# when only the last change point meets the rule (the profile is still
# moving: give later change points), NA with one change point.
.delaySteady <- function(D, profile, tol) {
  J <- nrow(profile)
  ced <- profile$CED
  out <- list(delay = ced[J], SE = profile$SE[J], tau = profile$tau[J],
              from = NA_integer_, settled = NA, diff = rep(NA_real_, J),
              diffSE = rep(NA_real_, J), tol = tol)
  if (J == 1L || is.na(ced[J])) return(out)
  diff <- ced - ced[J]
  se <- .delayDiffSE(D, ifelse(is.na(ced), 0, ced), J)
  ok <- !is.na(diff) & (abs(diff) <= 2 * se | abs(diff) <= tol * ced[J])
  ok[J] <- TRUE
  bad <- which(!ok)
  s <- if (length(bad)) max(bad) + 1L else 1L
  out$from <- profile$tau[s]
  out$settled <- s < J
  out$diff <- diff
  out$diffSE <- se
  out
}

# The delay kSearch() chooses the allowance on: "zero" (arl1 after a change
# at tau, getARL()'s convention) or "steady" (the steady-state delay).
.checkDelayKind <- function(delay, missing) {
  if (missing) return("zero")
  if (!is.character(delay) || length(delay) != 1L || is.na(delay) ||
      !delay %in% c("zero", "steady")) {
    .refuse("delay", "be \"zero\" or \"steady\"", delay)
  }
  delay
}

# The change points of kSearch()'s delay profiles when none are given: 0
# and a tenth, a quarter and half of the target in-control ARL, where more
# than half the in-control runs are still alive (about exp(-1/2) of them at
# the last).
.steadyTaus <- function(arl0) {
  unique(as.integer(round(arl0 * c(0, 0.1, 0.25, 0.5))))
}

# Change points of a delay profile: whole numbers from 0, below maxRL (so
# that a run alive after the last one has an observation left), distinct;
# returned ascending, as integer.
.checkDelayTaus <- function(tau, maxRL) {
  if (!is.numeric(tau) || length(tau) == 0L) {
    .refuse("tau", "be a non-empty vector of change points (whole numbers from 0)", tau)
  }
  upper <- min(maxRL - 1L, .Machine$integer.max - 1L)
  tau <- vapply(seq_along(tau), function(j) {
    .checkWhole(tau[j], if (length(tau) == 1L) "tau" else sprintf("tau[%d]", j),
               lower = 0, upper = upper)
  }, 0L)
  if (anyDuplicated(tau)) {
    i <- anyDuplicated(tau)
    stop(sprintf("'tau' must not repeat a change point; entry %d repeats %d", i, tau[i]),
         call. = FALSE)
  }
  sort(tau)
}
