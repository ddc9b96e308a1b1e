# A getARL() estimate, serially in this R process, on the engine's run sets
# (sim-engine.R): nRep run lengths of the chart at h, with the rules of the
# getARL entry point, whose results it reproduces bit for bit where that
# covers the case (one observation per time point, the cap .runCap, a
# fixed p0). The inputs are checked already: h, k as double, p0 and p1
# probability vectors or a case mix ("dorvikMix", model-mix.R), nRep, tau,
# size (observations per time point) and maxRL (the cap) as integer.
#
# The runs are taken in order, run after run, on the session's generator.
# A run that ends before the change point tau is discarded and the next one
# takes its place, until nRep run lengths (counted from tau) are stored;
# with fewer than .giveUpStored of them stored, more than .discardLimit
# discards give up (gaveUp = TRUE, ARL 0, SE NA, the lengths not collected
# NA). ARL and SE from .arlSE().
#
# The runs are simulated in batches, each a run set continued to h, of at
# most .batchRuns runs (so that the runs' storage stays small whatever
# nRep). A batch never holds more runs than the entry point would still
# take (it may end at the batch's last run), so the generator is left where
# the entry point leaves it. Where that would mean many small batches of
# short runs (most runs discarded, each ending after a few observations), a
# batch may be larger (.batchObs observations or so): if the estimate ends
# inside it, the generator is put back to the batch's start and exactly the
# runs up to that end are simulated again, the same runs from the same
# state. That takes a generator whose state .Random.seed holds (rewind);
# with a user-supplied one every batch is of the first kind.
#
# The case the entry point covers goes to it directly (.arlEntry()): it is
# a thin adapter over the same simulated run as the engine's run sets
# (src/simulation/run.h), without their records, and about 10% faster.
.arlSerial <- function(h, k, p0, p1, nRep, tau, size = 1L, maxRL = .runCap) {
  if (!.isMix(p0) && size == 1L && maxRL == .runCap) {
    return(.arlEntry(h, k, p0, p1, nRep, tau))
  }
  .arlRuns(h, k, p0, p1, nRep, tau, size, maxRL)
}

# The estimate on the engine's run sets, in batches (see above).
.arlRuns <- function(h, k, p0, p1, nRep, tau, size = 1L, maxRL = .runCap,
                     rewind = .canRewind()) {
  runLengths <- rep(NA_real_, max(nRep, 0L))
  stored <- 0L
  discarded <- 0
  gaveUp <- function() {
    list(ARL = 0, SE = NA_real_, runLengths = runLengths, gaveUp = TRUE)
  }
  if (!(h >= 0)) {
    # No run takes an observation: each has length 0, before any tau > 0.
    if (nRep > 0L && tau > 0L) return(gaveUp())
    runLengths[] <- -tau
    stored <- nRep
  }
  runs <- 0; observations <- 0
  while (stored < nRep) {
    need <- nRep - stored
    safe <- if (stored < .giveUpStored) min(need, .discardLimit + 1 - discarded) else need
    batch <- min(safe, .batchRuns)
    seed <- NULL
    if (rewind && runs > 0 && batch * observations / runs < .batchObs) {
      rate <- max(stored, 1) / runs      # share of runs accepted, one at least
      batch <- max(batch, min(.batchRuns, ceiling(.batchObs * runs / observations),
                              ceiling(1.5 * need / rate)))
      if (batch > safe) seed <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
      if (is.null(seed)) batch <- min(safe, .batchRuns)
    }
    m <- .runLengthsAt(h, k, p0, p1, tau, batch, size, maxRL)
    ok <- m >= tau
    # The entry point's end: the run that stores the last length, or the
    # discard that gives up.
    nOk <- stored + cumsum(ok)
    end <- which(nOk == nRep | (nOk < .giveUpStored &
                                  discarded + cumsum(!ok) > .discardLimit))[1L]
    if (!is.na(end) && end < batch) {
      assign(".Random.seed", seed, envir = globalenv())
      .runLengthsAt(h, k, p0, p1, tau, end, size, maxRL)
      m <- m[seq_len(end)]
      ok <- ok[seq_len(end)]
    }
    take <- m[ok]
    runLengths[stored + seq_along(take)] <- take - tau
    stored <- stored + length(take)
    discarded <- discarded + sum(!ok)
    runs <- runs + length(m)
    observations <- observations + sum(as.double(m))
    if (stored < .giveUpStored && discarded > .discardLimit) return(gaveUp())
  }
  est <- .arlSE(runLengths, nRep)
  list(ARL = est$ARL, SE = est$SE, runLengths = runLengths, gaveUp = FALSE)
}

# A larger batch aims at about this many observations; no batch holds more
# than .batchRuns runs.
.batchObs <- 65536
.batchRuns <- 65536L

# Whether .Random.seed holds the generator's whole state, so that putting
# it back replays the same draws (all but a user-supplied generator).
.canRewind <- function() RNGkind()[1L] != "user-supplied"

# The lengths (in time points, from the start) of nRuns new runs at h, in
# order.
.runLengthsAt <- function(h, k, p0, p1, tau, nRuns, size, maxRL) {
  ptr <- .runsNew(k, p0, p1, tau, nRuns, size, maxRL)
  .runsContinue(ptr, h)
  .runsStops(ptr, nRuns)
}

# The mean run length and its standard error, as the getARL entry point
# computes them from the N run lengths x: ARL = sum / N and
# SE = sqrt((sumsq / N - ARL^2) / N), the variance with divisor N. Run
# lengths are whole numbers, so the sums are exact (below 2^53) and the
# values those of the entry point for the same run lengths.
.arlSE <- function(x, N = length(x)) {
  N <- as.double(N)
  a <- sum(x) / N
  list(ARL = a, SE = sqrt((sum(x * x) / N - a * a) / N))
}

# One call of the getARL entry point. SE and runLengths are preset to
# NA_real_: the entry point leaves SE unwritten when it gives up, so gaveUp
# is exactly "SE is still the NA sentinel" (a NaN the library writes is not
# NA_real_, and identical() tells the two apart); a give-up leaves the
# unfilled run lengths at NA.
.arlEntry <- function(h, k, p0, p1, nRep, tau) {
  res <- .C("getARL",
            h = h, k = k, p0 = as.double(p0), p1 = as.double(p1), nRep = nRep,
            ARL = 0, nCat = length(p0), tau = tau, SE = NA_real_,
            runLengths = rep(NA_real_, nRep),
            NAOK = TRUE, PACKAGE = "dorvik")
  list(ARL = res$ARL, SE = res$SE, runLengths = res$runLengths,
       gaveUp = identical(res$SE, NA_real_))
}
