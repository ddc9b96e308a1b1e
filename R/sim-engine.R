# The engine library's run sets, for the package's own functions.
#
# A run set holds nRep runs of the chart (allowance k, reference p0, draws
# from p0 before the change point tau and from p1 from it on; one
# observation or a sample of `size` per time point), each simulated
# until its statistic first exceeds a level hMax. .runsContinue() raises
# hMax, continuing every run that has not yet passed it, on R's generator
# (loaded once, stored on every way out). The records of the runs (level,
# time, run) give every run's length at every h <= hMax (see design-curve.R).
#
# The registered routines are called through their addresses: R CMD check
# attributes native symbols to the first library NAMESPACE loads (dorvik),
# and the address form is the one it accepts for the second.

# size: observations per time point; a time point of size > 1 is one
# rmultinom(1, size, p) sample and the chart's grouped step. maxRL: the
# time points after which a run ends unsignalled (the cap).
# A case mix (p0 and p1 "dorvikMix" objects, see model-mix.R) passes its
# profiles; the first one stands in for p0 and p1.
# A schedule ("dorvikSchedule", see model-schedule.R) makes a fixed-p0 set on its
# first row and then gives it the schedule's rows and sizes; its runs are
# capped at maxRL or at T + 1, whichever comes first.
.runsNew <- function(k, p0, p1, tau, nRep, size = 1L, maxRL = .runCap) {
  if (.isSchedule(p0)) {
    first <- p0$p0[1L, ]
    ptr <- .Call(C_dorvik_runs_new$address, as.double(first), as.double(first),
                 as.double(k), 0L, as.integer(nRep), 1L,
                 as.integer(min(maxRL, p0$periods + 1L)), NULL)
    sched <- .engineSchedule(p0)
    .Call(C_dorvik_runs_schedule$address, ptr, sched[[1L]], sched[[2L]])
    return(ptr)
  }
  law <- .engineLaws(p0, p1)
  .Call(C_dorvik_runs_new$address, law$p0, law$p1, as.double(k),
        as.integer(tau), as.integer(nRep), as.integer(size), as.integer(maxRL),
        law$mix)
}

# Continues the first nRuns runs (all of them for NA) to hMax; returns the
# time points simulated by this call.
.runsContinue <- function(ptr, hMax, nRuns = NA_integer_) {
  .Call(C_dorvik_runs_continue$address, ptr, as.double(hMax), as.integer(nRuns))
}

# Records made from index `from` (0-based) on: list(level, time, run).
.runsRecords <- function(ptr, from = 0L) {
  .Call(C_dorvik_runs_records$address, ptr, as.integer(from))
}

.runsObservations <- function(ptr) {
  .Call(C_dorvik_runs_observations$address, ptr)
}

# The curve of the first nRuns runs (all for NA), computed from the set's
# records where they are (see design-curve.R for what it holds).
.runsCurveOf <- function(ptr, nRuns = NA_integer_) {
  .runsNamed(.Call(C_dorvik_runs_curve$address, ptr, as.integer(nRuns), .atomTol, .atomRuns))
}

# The engine counts the runs of a piece in `n`; in R's results `n` is the
# observations per time point, and the runs are `runs`.
.runsNamed <- function(x) {
  names(x)[names(x) == "n"] <- "runs"
  x
}

# The runs' paths (see .curvePaths in design-curve.R) from the runs' chains
# of records: list(level, time, start).
.runsPaths <- function(ptr) .pathsFromCounts(.Call(C_dorvik_runs_paths$address, ptr))

# Paths from each run's records in time order, runs one after another, and
# the number of records of each run.
.pathsFromCounts <- function(x) {
  list(level = x$level, time = x$time, start = c(1L, cumsum(x$count) + 1L))
}

# Each run's running maximum (its last record's level; +Inf once capped).
.runsTops <- function(ptr) {
  .Call(C_dorvik_runs_tops$address, ptr)
}

# The estimate at each h: list(ARL, SE, runs, capped), NA where some run has
# not passed h; by a walk along each run's records (no sort).
.runsAt <- function(ptr, h) {
  .runsNamed(.Call(C_dorvik_runs_at$address, ptr, as.double(h)))
}

# Where each of the first nRuns runs stopped: the time of its last record
# (0 for a run without one). After a continuation to h that is each run's
# length at h: a run stops at the record that passes h, or at the cap.
.runsStops <- function(ptr, nRuns) {
  rec <- .runsRecords(ptr)
  m <- integer(nRuns)
  m[rec$run] <- rec$time      # records in time order: the last one stays
  m
}

# The delay after a change at tau, from one set of in-control runs: the
# engine (src/core/delay.cpp) runs nRep charts under p0 up to the last
# change point and continues each one under p1 from every change point it
# survives, on one post-change stream per run, so that all change points
# share their random numbers. Used by delayProfile() and by kSearch() on
# the steady-state delay, through .delays(). Inputs are checked already; tau ascending and
# distinct, below maxRL.
#
# Order of the draws on R's generator: run after run; within a run, its
# in-control observations 1, 2, ... up to the last change point (or its
# signal), then its post-change observations 1, 2, ... as far as the
# longest of its continuations needs them. On a case mix (p0 and p1
# "dorvikMix" objects) each of those time points draws its profile, then
# its observation from the profile, the profiles drawn two time points
# ahead as in the run sets: at the first time point of the in-control
# observations, and again of the post-change ones, the profiles of the
# first two, then after each observation the profile of the one two later
# (no profile draws for a single profile: the fixed-p0 draws).
.delayRuns <- function(h, k, p0, p1, tau, nRep, size = 1L, maxRL = .runCap) {
  law <- .engineLaws(p0, p1)
  .Call(C_dorvik_delay$address, law$p0, law$p1, as.double(k),
        as.double(h), as.integer(tau), as.integer(nRep), as.integer(size),
        as.integer(maxRL), law$mix)
}

# p0 and p1 as the engine's routines take them: a case mix passes its
# profiles (the mix argument, .engineMix()), its first profile standing in
# for p0 and p1.
.engineLaws <- function(p0, p1) {
  if (!.isMix(p0)) return(list(p0 = as.double(p0), p1 = as.double(p1), mix = NULL))
  first <- as.double(p0$profiles[1L, ])
  list(p0 = first, p1 = first, mix = .engineMix(p0, p1))
}
