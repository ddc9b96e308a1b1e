# A run set's continuation at fixed probabilities on each generator: long
# runs that cross the session's interrupt checks, the change point and the
# L'Ecuyer-CMRG replica's batches inside one run keep R's stream (the same
# draws, run by run, as rmultinom's), the chart's statistics and records,
# and the place of every interrupt check.

# The runs' y from the chart probe, each run a fresh chart on its columns of
# obs (d x total counts, the runs one after another, each of len columns).
probeRunsY <- function(p0, k, obs, runs, len) {
  path <- probePath()
  if (!nzchar(path)) skip("chart probe not built (run `make test`)")
  if (!is.loaded("chart_probe_steps", PACKAGE = "chart_probe")) dyn.load(path)
  d <- length(p0)
  lapply(seq_len(runs), function(r) {
    cols <- obs[, (r - 1L) * len + seq_len(len), drop = FALSE]
    .C("chart_probe_steps", as.double(p0), as.integer(d), as.double(k),
       as.integer(cols), as.integer(len), y = double(len), E = double(d * len),
       O = double(d * len), NAOK = TRUE, PACKAGE = "chart_probe")$y
  })
}

# A run's records as the set keeps them: each new running maximum of y
# (from 0) at its time, then (Inf, cap) for a run that reaches the cap.
recordsOfY <- function(y, cap) {
  top <- cummax(c(0, y))
  at <- which(top[-1L] > top[-length(top)])
  list(level = c(y[at], Inf), time = c(at, cap))
}

test_that("long runs across interrupt checks, tau and replica batches keep R's draws and records", {
  skip_on_cran()
  p0 <- c(.5, .25, .25)             # dyadic: rmultinom replays the draws
  p1 <- c(.25, .25, .5)
  k <- 0.8
  cap <- 400001L                    # one check every 333334 draws of d = 3
  tau <- 150000L
  runs <- 2L
  kinds <- list("Mersenne-Twister" = "Mersenne-Twister",
                "L'Ecuyer-CMRG" = "L'Ecuyer-CMRG",
                "Wichmann-Hill (unif_rand)" = "Wichmann-Hill")
  for (name in names(kinds)) withKinds(kinds[[name]], {
    set.seed(2027)
    rs <- ns$.runsNew(k, p0, p1, tau, runs, 1L, cap)
    ns$.runsContinue(rs, 1e9)
    after <- .Random.seed
    rec <- ns$.runsRecords(rs)
    set.seed(2027)
    obs <- do.call(cbind, lapply(seq_len(runs), function(r)
      cbind(rmultinom(tau, 1, p0), rmultinom(cap - tau, 1, p1))))
    expect_identical(after, .Random.seed, label = name)
    expect_identical(ns$.runsObservations(rs), as.double(runs) * cap, label = name)
    ys <- probeRunsY(p0, k, obs, runs, cap)
    for (r in seq_len(runs)) {
      want <- recordsOfY(ys[[r]], cap)
      mine <- rec$run == r
      label <- sprintf("%s, run %d", name, r)
      expect_gt(sum(mine), 2L)
      expect_identical(rec$level[mine], want$level, label = label)
      expect_identical(rec$time[mine], as.integer(want$time), label = label)
    }
  })
})

test_that("a run set stopped at an interrupt check has drawn a whole number of check intervals", {
  skip_on_cran()
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  p <- c(.5, .25, .25)
  interval <- ceiling(1e6 / length(p))
  for (kind in c("Mersenne-Twister", "L'Ecuyer-CMRG")) withKinds(kind, {
    set.seed(88)
    rs <- ns$.runsNew(0.01, p, p, 0L, 2000L)     # capped runs, 5e7 draws
    expect_error({
      setTimeLimit(elapsed = 0.3, transient = TRUE)
      ns$.runsContinue(rs, 1e9)
    }, "time limit")
    setTimeLimit(cpu = Inf, elapsed = Inf)
    after <- .Random.seed
    drawn <- ns$.runsObservations(rs)
    expect_gt(drawn, 0, label = kind)
    expect_identical(drawn %% interval, 0, label = kind)
    set.seed(88)
    for (i in seq_len(drawn %/% interval)) rmultinom(interval, 1, p)
    expect_identical(after, .Random.seed, label = kind)
  })
})
