# Run sets on a cluster. The nRep runs are cut into chunks of .clusterChunk
# runs (the last one smaller), as in the clustered getARL(); chunk i draws
# from its own L'Ecuyer-CMRG stream and stays on one worker for the life of
# the run set, so that it can be continued there. The chunks depend only on
# nRep and the streams only on the caller's generator (advanced by
# runif(6) when the seeds are made here), so the records, and every result
# built on them, are the same for any number of workers.
#
# The runs and their records stay on the workers: a continuation hands
# back only each continued chunk's running maxima (for the climb), the time
# points simulated and, for a continuation of all runs, the sums behind the
# estimate at its level. The estimate at other levels comes from the
# workers' sums, a curve from the events each worker sorts (merged here, see
# sim-curve.R), and the records or the runs' paths are fetched once asked
# for, each chunk's made on its worker. The large replies travel in R's
# native binary form where both ends share it (.packed()), which reads
# several times faster than the portable one.
.clusterChunk <- 1000L

.runsOnCluster <- function(cl, k, p0, p1, tau, nRep, seeds = NULL, size = 1L,
                           maxRL = .runCap) {
  sizes <- .chunkSizes(nRep, .clusterChunk)
  if (is.null(seeds)) seeds <- .chunkSeeds(length(sizes))
  offsets <- c(0L, cumsum(sizes)[-length(sizes)])
  chunks <- lapply(seq_along(sizes), function(i) {
    list(index = i, size = sizes[[i]], seed = seeds[[i]], offset = offsets[[i]])
  })
  worker <- (seq_along(chunks) - 1L) %% length(cl) + 1L
  perWorker <- lapply(seq_along(cl), function(w) chunks[worker == w])

  ex <- .clusterOpen(cl)
  ex$round(".workerRunsSetup", k = k, p0 = p0, p1 = p1, tau = tau, size = size,
           maxRL = maxRL, endian = .Platform$endian, perNode = perWorker)
  # Held by every function of this run set: once none is left, the run set
  # is gone from the session, and the workers drop it at the cluster's
  # next call.
  handle <- new.env(parent = emptyenv())
  reg.finalizer(handle, .runSetGone(ex$forget))
  # One round of op on every worker; the replies' values, each unpacked
  # as it comes in.
  ask <- function(op, ...) {
    lapply(ex$round(op, ..., .each = function(r) {
      r$value <- .unpacked(r$value)
      r
    }), `[[`, "value")
  }
  # Per-chunk values from every worker (list(chunks, values)), in chunk order.
  inChunkOrder <- function(replies) {
    into <- unlist(lapply(replies, `[[`, "chunks"), use.names = FALSE)
    values <- unlist(lapply(replies, `[[`, "values"), recursive = FALSE,
                     use.names = FALSE)
    values[order(into)]
  }

  tops <- numeric(nRep)             # each run's running maximum
  nObs <- 0
  changes <- 0                      # continuations that ran on the workers
  # The estimate at each h from the workers' sums over their chunks (see
  # .workerRunsSums): whole numbers, so pooled exactly in any order, and
  # ARL and SE by the formulas of the curve. The sums at the level of the
  # last continuation of all runs come with its replies (last), as the
  # searches ask for the estimate there next.
  last <- NULL
  at <- function(h) {
    h <- as.double(h)
    sums <- if (!is.null(last) && identical(h, last$h)) last$sums else
      lapply(ask(".workerRunsSums", h = h), `[[`, "sums")
    tot <- Reduce(function(a, b) Map(`+`, a, b), sums)
    n <- tot$n
    arl <- tot$sum / n
    se <- sqrt((tot$sumsq / n - arl * arl) / n)
    none <- is.na(n) | n == 0
    arl[none] <- NA_real_
    se[none] <- NA_real_
    list(ARL = arl, SE = se, runs = as.integer(n), capped = as.integer(tot$capped))
  }
  # What the workers hand over of the runs so far, fetched once per
  # continuation: the records (list(level, time, run)) and the runs' paths
  # (see .curvePaths).
  kept <- new.env(parent = emptyenv())
  fetched <- function(what, op, build) {
    if (!identical(kept[[paste0(what, "At")]], changes)) {
      kept[[what]] <- build(inChunkOrder(ask(op)))
      kept[[paste0(what, "At")]] <- changes
    }
    kept[[what]]
  }
  records <- function() {
    fetched("records", ".workerRunsRecords", function(parts) {
      list(level = as.double(unlist(lapply(parts, `[[`, "level"), use.names = FALSE)),
           time = as.integer(unlist(lapply(parts, `[[`, "time"), use.names = FALSE)),
           run = as.integer(unlist(lapply(parts, `[[`, "run"), use.names = FALSE)))
    })
  }
  paths <- function() {
    fetched("paths", ".workerRunsPaths", function(parts) {
      .pathsFromCounts(list(
        level = as.double(unlist(lapply(parts, `[[`, "level"), use.names = FALSE)),
        time = as.integer(unlist(lapply(parts, `[[`, "time"), use.names = FALSE)),
        count = as.integer(unlist(lapply(parts, `[[`, "count"), use.names = FALSE))))
    })
  }
  # The curve of the first n runs, merged from the events of the chunks
  # that hold them. A cluster that owes replies (the session was
  # interrupted while the workers continued the runs) cannot be asked: NULL.
  memo <- NULL
  curve <- function(nRuns = NULL) {
    # The last curve again while no continuation has run since (the climb
    # asks for the pilot's curve twice between its continuations).
    n <- if (is.null(nRuns)) nRep else min(nRuns, nRep)
    if (!is.null(memo) && memo$changes == changes && memo$n == n) return(memo$curve)
    if (.owesReplies(cl)) return(NULL)
    if (n < nRep) {
      cv <- curveFrom(ask(".workerRunsEvents", nRuns = n), n)
    } else {
      # The curve of all runs is followed by their paths (.newCurve()):
      # the events hold every record below each part's hEnd, so with the
      # records above it (the tails) they make the paths, in the same round.
      replies <- ask(".workerRunsEvents", nRuns = NA_integer_, tails = TRUE)
      events <- lapply(replies, `[[`, "events")
      have <- !vapply(events, is.null, NA)
      cv <- curveFrom(events, n)
      kept$paths <- .pathsFromCounts(.Call(C_dorvik_paths_merge$address, events[have],
        lapply(replies[have], `[[`, "tails"), as.integer(nRep)))
      kept$pathsAt <- changes
    }
    memo <<- list(changes = changes, n = n, curve = cv)
    cv
  }
  curveFrom <- function(parts, n) {
    .curveFromParts(parts[!vapply(parts, is.null, NA)], n, tau, maxRL)
  }
  list(
    continue = function(hMax, nRuns = NA_integer_) {
      all <- is.na(nRuns)
      last <<- NULL
      # A run goes on only while its maximum is at or below hMax (a capped
      # one's is +Inf): when none does, the workers would do nothing.
      if (!any(tops[seq_len(if (all) nRep else min(nRuns, nRep))] <= hMax)) return(0)
      changes <<- changes + 1
      # The first runs only (the climb's pilot): their curve comes with
      # the replies, as the climb asks for it next.
      replies <- ask(".workerRunsContinue", hMax = hMax, nRuns = nRuns,
                     sumsAt = if (all) as.double(hMax), events = !all)
      if (all) last <<- list(h = as.double(hMax), sums = lapply(replies, `[[`, "sums"))
      if (!all) {
        n <- min(nRuns, nRep)
        memo <<- list(changes = changes, n = n,
                      curve = curveFrom(lapply(replies, `[[`, "events"), n))
      }
      # The continued chunks' maxima, in one assignment.
      into <- unlist(lapply(replies, `[[`, "chunks"), use.names = FALSE)
      pos <- rep(offsets[into], sizes[into]) + sequence(sizes[into])
      tops[pos] <<- unlist(lapply(replies, `[[`, "tops"), use.names = FALSE)
      added <- sum(vapply(replies, `[[`, 0, "nObs"))
      nObs <<- nObs + added
      added
    },
    records = records,
    paths = paths,
    curve = curve,
    at = at,
    tops = function() tops,
    nObs = function() nObs,
    nRep = nRep, tau = tau, maxRL = maxRL)
}

# A worker's reply value in R's native serialization when the session's
# byte order is the worker's own (raw bytes travel through the cluster's
# portable serialization at once), else as it is.
.packed <- function(x, native) {
  if (isTRUE(native)) serialize(x, NULL, xdr = FALSE) else x
}
.unpacked <- function(x) if (is.raw(x)) unserialize(x) else x

# The finalizer of a run set's handle: forget() notes the token for the
# workers (see .clusterOpen()); it runs inside a garbage collection, where
# no round may go out.
.runSetGone <- function(forget) {
  force(forget)
  function(handle) forget()
}

# Worker side (called through .workerStub, see sim-cluster-worker.R). A worker
# keeps each run set the session holds in its store (a search may start
# another one while it still needs its own: the extra runs of
# .resolveBelow(), the adjusted design's climb on the plug-in runs): its
# chunks' engine run sets and the state of each chunk's stream between
# continuations, and whether its replies may be packed natively (.packed).
# Every reply is list(token, value).
.workerRunsSetup <- function(chunks, token, k, p0, p1, tau, size, maxRL,
                             endian = NULL, where) {
  sets <- lapply(chunks, function(ch) {
    list(ptr = .runsNew(k, p0, p1, tau, ch$size, size, maxRL), seed = ch$seed,
         index = ch$index, offset = ch$offset)
  })
  .storeNew(token, list(sets = sets, native = identical(endian, .Platform$endian)))
  list(token = token)
}

# This worker's run set for token (list(sets, native)).
.workerRunSet <- function(token, where) .storeGet(token, "no run set for this search")

.workerReply <- function(token, ws, value) {
  list(token = token, value = .packed(value, ws$native))
}

# Continues every chunk of this worker to hMax on its own stream (the
# worker's own .Random.seed is put back afterwards), only the runs among
# the first nRuns of all chunks unless nRuns is NA, and returns the running
# maxima of each chunk continued (chunks: their indices), the time points
# simulated, unless sumsAt is NULL the sums at sumsAt (as .workerRunsSums)
# and with events the events of the runs continued (as .workerRunsEvents).
.workerRunsContinue <- function(token, hMax, nRuns, sumsAt = NULL,
                                events = FALSE, where) {
  ws <- .workerRunSet(token, where)
  sets <- ws$sets
  env <- globalenv()
  restore <- .keepSeed()
  on.exit(restore())
  chunks <- integer(0L)
  tops <- list()
  nObs <- 0
  for (i in seq_along(sets)) {
    s <- sets[[i]]
    local <- if (is.na(nRuns)) NA_integer_ else max(0L, nRuns - s$offset)
    if (!is.na(local) && local == 0L) next
    assign(".Random.seed", s$seed, envir = env)
    nObs <- nObs + .runsContinue(s$ptr, hMax, local)
    sets[[i]]$seed <- get(".Random.seed", envir = env, inherits = FALSE)
    chunks <- c(chunks, s$index)
    tops[[length(tops) + 1L]] <- .runsTops(s$ptr)
  }
  ws$sets <- sets
  .storeSet(token, ws)
  .workerReply(token, ws, list(nObs = nObs, chunks = chunks, tops = tops,
    sums = if (!is.null(sumsAt)) .chunkSums(sets, sumsAt),
    events = if (isTRUE(events)) .chunkEvents(sets, nRuns)))
}

# The events of this worker's chunks, sorted (see .curveFromParts): of the
# runs among the first nRuns of all chunks (all for NA); NULL if it holds
# none of them. With tails (all runs only), list(events, tails): the
# records at or above the events' hEnd too, which the events leave out.
.workerRunsEvents <- function(token, nRuns = NA_integer_, tails = FALSE, where) {
  ws <- .workerRunSet(token, where)
  events <- .chunkEvents(ws$sets, nRuns)
  .workerReply(token, ws, if (isTRUE(tails)) {
    list(events = events, tails = if (!is.null(events)) {
      .Call(C_dorvik_runs_tails$address, lapply(ws$sets, `[[`, "ptr"),
            as.integer(vapply(ws$sets, `[[`, 0, "offset")), as.double(events$hEnd))
    })
  } else events)
}

.chunkEvents <- function(sets, nRuns) {
  offsets <- as.integer(vapply(sets, `[[`, 0, "offset"))
  counts <- if (is.na(nRuns)) rep(NA_integer_, length(offsets)) else
    as.integer(pmax(0L, nRuns - offsets))
  use <- is.na(counts) | counts > 0L
  if (any(use)) {
    .Call(C_dorvik_runs_events$address, lapply(sets[use], `[[`, "ptr"),
          offsets[use], counts[use])
  }
}

# Per chunk of this worker (chunks: their indices): its records, runs
# numbered across all chunks, or its runs' paths (see .runsPaths).
.workerRunsRecords <- function(token, where) {
  ws <- .workerRunSet(token, where)
  .workerReply(token, ws, list(
    chunks = vapply(ws$sets, `[[`, 0L, "index"),
    values = lapply(ws$sets, function(s) {
      rec <- .runsRecords(s$ptr)
      rec$run <- rec$run + s$offset
      rec
    })))
}
.workerRunsPaths <- function(token, where) {
  ws <- .workerRunSet(token, where)
  .workerReply(token, ws, list(
    chunks = vapply(ws$sets, `[[`, 0L, "index"),
    values = lapply(ws$sets, function(s) .Call(C_dorvik_runs_paths$address, s$ptr))))
}

# The sums behind the estimate at each h over this worker's chunks (see
# .runsSums): list(n, sum, sumsq, capped), NA where some run has not passed h.
.workerRunsSums <- function(token, h, where) {
  ws <- .workerRunSet(token, where)
  .workerReply(token, ws, list(sums = .chunkSums(ws$sets, h)))
}

.chunkSums <- function(sets, h) {
  zero <- rep(0, length(h))
  tot <- list(n = zero, sum = zero, sumsq = zero, capped = zero)
  for (s in sets) tot <- Map(`+`, tot, .runsSums(s$ptr, h))
  tot
}

# The sums of getARL's formulas at each h of one engine run set:
# list(n, sum, sumsq, capped), whole numbers as doubles, NA where some run
# has not passed h.
.runsSums <- function(ptr, h) {
  .Call(C_dorvik_runs_sums$address, ptr, as.double(h))
}
