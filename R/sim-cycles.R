# The in-control ARL from the chart's renewal cycles (the engine's
# cycles.cpp): ARL(h) = E[min(R, T_h)] / P(T_h < R), R a cycle's return to
# rest and T_h its first time above h, with multilevel splitting for the
# probability; see ?cycleMethod for the method and its check.
#
# The model of the cycles is a run set with tau = 0 (sim-engine.R): its p1
# (a case mix's profiles from the change on) is the law drawn at every time
# point, its p0 the chart's reference, `size` observations per time point.

.cyclesModel <- function(k, p0, law = p0, size = 1L) {
  .runsNew(k, p0, law, 0L, 1L, size, .runCap)
}

# The pilot's ladder (its own draws): levels passed by about rho of each
# stage's N states, up to the least level where its ARL reaches stopARL or
# to hStop; c0 the ceiling of its cycles from rest. list(levels, arl, top,
# topARL, stalled, steps).
.cyclesPilot <- function(model, N, rho, stopARL, hStop, c0, maxStages = .cyclesMaxStages) {
  .Call(C_dorvik_cycles_pilot$address, model, as.integer(N), as.double(rho),
        as.double(stopARL), as.double(hStop), as.double(c0), as.integer(maxStages))
}

# nRep replicates on a ladder at the grid's points: list(L, p, passed,
# steps), L and p G x nRep (the mean stopped cycle length and the
# probability that a cycle signals at each point), passed (J + 1) x nRep.
.cyclesRun <- function(model, levels, top, grid, N0, N, nRep) {
  .Call(C_dorvik_cycles_run$address, model, as.double(levels), as.double(top),
        as.double(grid), as.integer(N0), as.integer(N), as.integer(nRep))
}

.cyclesMaxStages <- 400L

# Settings: states per stage of the pilot and of a replicate (its cycles
# from rest as many), the share of a stage's states that pass its level,
# the replicates of the first batch, at most this many replicates in all,
# and replicates per task on a cluster (each task on its own stream).
.cyclesPilotN <- 2000L
.cyclesN <- 1000L
.cyclesRho <- 0.2
.cyclesFirst <- 24L
.cyclesMostReps <- 2000L
.cyclesBlock <- 8L
# Most cycles of a plain replicate (no levels).
.cyclesPlainMost <- 1000000L

# The statistic's largest first step from rest (all n observations in the
# rarest category), a scale for the pilot's first ceiling.
.cyclesFirstStep <- function(k, p0, size) {
  p <- if (.isMix(p0)) p0$profiles else p0
  size * (1 - min(p)) / min(p) - k
}

# The cycles' estimate of the in-control ARL (chart p0, data from law, a
# fixed vector or a case mix, size observations per time point):
# - a search (arl0 given): the pilot climbs to where its ARL reaches
#   .cyclesOver x arl0 (or to hStop), and the grid is dense where the ARL
#   passes arl0;
# - a curve (hMax given, arl0 NULL): the pilot climbs to hMax, the grid
#   spans [0, hMax] (and holds the points of `at`).
# Replicates are added until the relative SE at the point of interest (the
# first where the ARL reaches arl0, or hMax) is at most relSE. On a cluster
# the replicates run in tasks of .cyclesBlock, each on its own stream drawn
# from the session's generator (after the pilot, which runs here), so the
# result does not depend on the number of workers.
# Returns list(h, ARL, SE, L, p, levels, top, reps, N, passed, nObs, pilot).
.cyclesEstimate <- function(k, p0, law = p0, size = 1L, arl0 = NULL, hMax = Inf,
                            relSE = 0.01, at = NULL, cl = NULL,
                            N = .cyclesN, first = NULL, over = .cyclesOver,
                            lower = 0, dense = NULL, ladder = NULL) {
  model <- .cyclesModel(k, p0, law, size)
  # A loose aim (a bootstrap replicate's) needs fewer replicates and a
  # smaller pilot; at least 10 replicates give the variance.
  if (is.null(first)) {
    first <- as.integer(max(10, min(.cyclesFirst, ceiling(4 * .cyclesFirst * (0.01 / relSE)^2))))
  }
  pilotN <- if (relSE > 0.03) .cyclesPilotN %/% 2L else .cyclesPilotN
  search <- !is.null(arl0)
  c0 <- max(10, 20 * .cyclesFirstStep(k, p0, size))
  # A curve to hMax may take the ladder of an estimate of a close law (a
  # bootstrap replicate's own ARL at its limit, on its search's ladder):
  # any ladder fixed in advance leaves the estimate unbiased, and a close
  # one as efficient, without a pilot of its own.
  pl <- if (!search && !is.null(ladder) && length(ladder) && is.finite(hMax)) {
    list(levels = ladder[ladder < hMax], arl = rep(NA_real_, sum(ladder < hMax)),
         top = hMax, topARL = NA_real_, stalled = FALSE, steps = 0)
  } else {
    .cyclesPilot(model, pilotN, .cyclesRho, if (search) over * arl0 else Inf, hMax, c0)
  }
  top <- if (search) pl$top else hMax
  levels <- pl$levels[pl$levels < top]
  grid <- .cyclesGrid(pl, top, arl0, c(at, levels), lower)
  if (!is.null(dense)) grid <- sort(unique(c(grid, seq(dense[1L], dense[2L], length.out = 2049L))))
  est <- .cyclesReplicates(model, k, p0, law, size, levels, top, grid, N, first, cl)
  cur <- .cyclesCombine(est, grid)
  focus <- function(cur) {
    i <- if (search) which(cur$ARL >= arl0 & grid >= lower)[1L] else length(grid)
    if (is.na(i)) length(grid) else i
  }
  i <- focus(cur)
  spent <- sum(est$steps)
  N0 <- N
  # Where the signal comes mostly by large jumps (a rare category), the
  # ladder can cost more than it saves: a batch of plain cycles (no levels)
  # of the same cost is tried, and the estimator with the smaller variance
  # per time point simulated goes on.
  plainN <- as.integer(min(.cyclesPlainMost,
                           max(N, ceiling(mean(est$steps) / max(1, cur$L[i])))))
  effS <- (cur$SE[i] / cur$ARL[i])^2 * mean(est$steps)
  # A plain batch's variance if its probability were binomial: tried only
  # where that leaves it a chance. The split batch's variance from few
  # replicates of a heavy tail tends to be low, so plain cycles go on
  # unless they cost twice as much.
  guess <- (1 - cur$p[i]) / (cur$p[i] * plainN) * mean(est$steps)
  if (length(levels) && isTRUE(guess < 20 * effS)) {
    alt <- .cyclesReplicates(model, k, p0, law, size, numeric(0), top, grid, N, first,
                             cl, N0 = plainN)
    spent <- spent + sum(alt$steps)
    ca <- .cyclesCombine(alt, grid)
    effP <- (ca$SE[i] / ca$ARL[i])^2 * mean(alt$steps)
    if (isTRUE(effP < 2 * effS)) {
      levels <- numeric(0)
      N0 <- plainN
      est <- alt
      cur <- ca
      i <- focus(cur)
    }
  }
  rel <- cur$SE[i] / cur$ARL[i]
  reps <- ncol(est$L)
  # Up to four rounds: the first batch's variance is rough (24 replicates,
  # and a heavy tail can hide in them), so the first round goes to 70% of
  # what it asks for, the next ones to what all replicates so far ask.
  for (round in 1:4) {
    if (!(is.finite(rel) && rel > relSE * 1.03 && reps < .cyclesMostReps)) break
    more <- min(.cyclesMostReps, ceiling(reps * max(1.1, (rel / relSE)^2 *
                                                      (if (round == 1L) 0.7 else 1.02)))) - reps
    if (more > 0L) {
      add <- .cyclesReplicates(model, k, p0, law, size, levels, top, grid, N,
                               more, cl, N0 = N0)
      spent <- spent + sum(add$steps)
      est <- list(L = cbind(est$L, add$L), p = cbind(est$p, add$p),
                  passed = cbind(est$passed, add$passed), steps = c(est$steps, add$steps),
                  tasks = est$tasks + add$tasks)
      cur <- .cyclesCombine(est, grid)
      i <- focus(cur)
      rel <- cur$SE[i] / cur$ARL[i]
      reps <- ncol(est$L)
    }
  }
  c(cur, list(levels = levels, top = top, reps = ncol(est$L), N = N, N0 = N0,
              passed = est$passed, nObs = pl$steps + spent, pilot = pl))
}

# The pilot reaches this many times the target, so that the replicates'
# estimate at the top is past it.
.cyclesOver <- 2

# The grid: 513 points over [0, top] and, for a search, 2049 more over the
# stretch where the pilot's ARL rises from arl0 / 3 to the top; a curve's
# points also hold `at`.
.cyclesGrid <- function(pl, top, arl0, at, lower = 0) {
  g <- seq(0, top, length.out = 513L)
  if (!is.null(arl0)) {
    lv <- c(0, pl$levels, pl$top)
    a <- c(1, pl$arl, pl$topARL)
    ok <- is.finite(a) & lv <= top
    lo <- if (any(ok & a <= arl0 / 3)) max(lv[ok & a <= arl0 / 3]) else 0
    lo <- min(max(lo, lower), top)
    g <- c(g, seq(lo, top, length.out = 2049L))
  }
  if (!is.null(at)) g <- c(g, at[at >= 0 & at <= top])
  sort(unique(g))
}

# reps replicates, serially on the session's generator or on a cluster in
# tasks of .cyclesBlock replicates, each on its own stream.
.cyclesReplicates <- function(model, k, p0, law, size, levels, top, grid, N, reps,
                              cl = NULL, N0 = N) {
  if (is.null(cl)) {
    r <- .cyclesRun(model, levels, top, grid, N0, N, reps)
    r$tasks <- 0L
    return(r)
  }
  # On a cluster: tasks of .cyclesBlock replicates, each on a stream of its
  # own drawn here (.tasks()).
  nTasks <- ceiling(reps / .cyclesBlock)
  sizes <- rep(.cyclesBlock, nTasks)
  sizes[nTasks] <- reps - .cyclesBlock * (nTasks - 1L)
  rows <- .tasks(cl, ".cyclesItem", lapply(sizes, function(r) list(reps = r)),
                 k = k, p0 = p0, law = law, size = size, levels = levels, top = top,
                 grid = grid, N = N, N0 = N0)
  list(L = do.call(cbind, rows[, "L"]), p = do.call(cbind, rows[, "p"]),
       passed = do.call(cbind, rows[, "passed"]), steps = unlist(rows[, "steps"]),
       tasks = nTasks)
}

# The executor's item (.workerOps): one task's replicates on its stream.
.cyclesItem <- function(item, start, k, p0, law, size, levels, top, grid, N, N0) {
  r <- .cyclesRun(.cyclesModel(k, p0, law, size), levels, top, grid, N0, N, item$reps)
  rbind(r)
}

# ARL, SE at every grid point from the replicates (columns): the ratio of
# the mean stopped length to the mean signal probability, its SE by the
# delta method from the replicates' variances and covariance.
.cyclesCombine <- function(est, grid) {
  B <- ncol(est$L)
  Lm <- rowMeans(est$L)
  pm <- rowMeans(est$p)
  dL <- est$L - Lm
  dp <- est$p - pm
  vL <- rowSums(dL * dL) / (B - 1)
  vp <- rowSums(dp * dp) / (B - 1)
  cLp <- rowSums(dL * dp) / (B - 1)
  A <- Lm / pm
  v <- (vL / pm^2 - 2 * Lm * cLp / pm^3 + Lm^2 * vp / pm^4) / B
  list(h = grid, ARL = A, SE = sqrt(pmax(v, 0)), L = Lm, p = pm)
}
