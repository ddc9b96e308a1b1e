# Run sets on a cluster. The nRep runs are cut into chunks of .clusterChunk
# runs (the last one smaller), as in the clustered getARL(); chunk i draws
# from its own L'Ecuyer-CMRG stream and stays on one worker for the life of
# the run set, so that it can be continued there. The chunks depend only on
# nRep and the streams only on the caller's generator (advanced by
# runif(6) when the seeds are made here), so the records, and every result
# built on them, are the same for any number of workers.
#
# The session does little while the workers simulate: each continuation
# hands over only the new records, kept as they come (per chunk, never
# copied whole) and gathered once they are asked for; the estimate at a
# level comes from the workers' own sums over their chunks, each run's
# maximum is kept up to date from the new records, and the curve of all
# runs is merged from the events each worker sorts (see design-curve.R).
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

  stub <- .workerFunction()
  version <- getNamespaceVersion("dorvik")[[1L]]
  token <- .nextToken()
  .drainCluster(cl)
  .quickReplies(cl)
  onCluster <- function(expr) .onCluster(cl, expr)
  ready <- onCluster(.clusterRound(cl, stub, perWorker, extra = list(
    token = token, k = k, p0 = p0, p1 = p1, tau = tau, size = size,
    maxRL = maxRL, .version = version, .op = ".workerRunsSetup")))
  .checkReplies(lapply(ready, function(r) list(token = r)), token)

  # The records as they come, each chunk's pieces in the order made (a list
  # per chunk, appended to, never copied whole), and each run's running
  # maximum, kept up to date from the new records: a run's records come in
  # time order, so its latest one is its maximum.
  pieces <- lapply(sizes, function(size) list())
  tops <- numeric(nRep)
  whole <- NULL                     # all records in chunk order, once asked for
  nObs <- 0
  # The records of chunks `which`, in chunk order.
  gather <- function(which) {
    ps <- unlist(pieces[which], recursive = FALSE, use.names = FALSE)
    list(level = as.double(unlist(lapply(ps, `[[`, "level"), use.names = FALSE)),
         time = as.integer(unlist(lapply(ps, `[[`, "time"), use.names = FALSE)),
         run = as.integer(unlist(lapply(ps, `[[`, "run"), use.names = FALSE)))
  }
  records <- function() {
    if (is.null(whole)) whole <<- gather(seq_along(sizes))
    whole
  }
  # The estimate at each h from the workers' sums over their chunks (see
  # .workerRunsSums): whole numbers, so pooled exactly in any order, and
  # ARL and SE by the formulas of the curve. The sums at the level of the
  # last continuation of all runs come with its replies (last), as the
  # searches ask for the estimate there next.
  last <- NULL
  at <- function(h) {
    h <- as.double(h)
    if (!is.null(last) && identical(h, last$h)) {
      sums <- last$sums
    } else {
      replies <- onCluster(.clusterRound(cl, stub, extra = list(
        token = token, h = h, .version = version, .op = ".workerRunsSums")))
      .checkReplies(replies, token)
      sums <- lapply(replies, `[[`, "sums")
    }
    tot <- Reduce(function(a, b) Map(`+`, a, b), sums)
    n <- tot$n
    arl <- tot$sum / n
    se <- sqrt((tot$sumsq / n - arl * arl) / n)
    none <- is.na(n) | n == 0
    arl[none] <- NA_real_
    se[none] <- NA_real_
    list(ARL = arl, SE = se, runs = as.integer(n), capped = as.integer(tot$capped))
  }
  # The curve of the first n runs: of all from each worker's events sorted
  # there and merged here (after an interrupt, while the cluster owes
  # replies, from the records kept here: the same curve); of the first ones
  # from the records of the chunks that hold them.
  changes <- 0                      # continuations that ran on the workers
  memo <- NULL
  curveOf <- function(n) {
    if (n >= nRep) {
      if (.owesReplies(cl)) return(.curveFromRecords(records(), nRep, tau, maxRL))
      replies <- onCluster(.clusterRound(cl, stub, extra = list(
        token = token, .version = version, .op = ".workerRunsEvents")))
      .checkReplies(replies, token)
      return(.curveFromParts(lapply(replies, `[[`, "part"), nRep, tau, maxRL))
    }
    rec <- gather(which(offsets < n))
    keep <- rec$run <= n
    .curveFromRecords(lapply(rec, `[`, keep), n, tau, maxRL)
  }
  list(
    continue = function(hMax, nRuns = NA_integer_) {
      all <- is.na(nRuns)
      last <<- NULL
      # A run goes on only while its maximum is at or below hMax (a capped
      # one's is +Inf): when none does, the workers would do nothing.
      if (!any(tops[seq_len(if (all) nRep else min(nRuns, nRep))] <= hMax)) return(0)
      changes <<- changes + 1
      replies <- onCluster(.clusterRound(cl, stub, extra = list(
        token = token, hMax = hMax, nRuns = nRuns,
        sumsAt = if (all) as.double(hMax), .version = version,
        .op = ".workerRunsContinue")))
      .checkReplies(replies, token)
      if (all) last <<- list(h = as.double(hMax), sums = lapply(replies, `[[`, "sums"))
      whole <<- NULL
      new <- unlist(lapply(replies, `[[`, "records"), recursive = FALSE,
                    use.names = FALSE)
      into <- unlist(lapply(replies, `[[`, "chunks"), use.names = FALSE)
      for (j in seq_along(new)) {
        i <- into[[j]]
        pieces[[i]][[length(pieces[[i]]) + 1L]] <<- new[[j]]
      }
      # Each chunk's records are in time order per run and runs are in one
      # chunk only, so the last record of a run assigned is its latest.
      tops[unlist(lapply(new, `[[`, "run"), use.names = FALSE)] <<-
        unlist(lapply(new, `[[`, "level"), use.names = FALSE)
      added <- sum(vapply(replies, `[[`, 0, "nObs"))
      nObs <<- nObs + added
      added
    },
    records = records,
    curve = function(nRuns = NULL) {
      # The last curve again while no continuation has run since (the
      # climb asks for the pilot's curve twice between its continuations).
      n <- if (is.null(nRuns)) nRep else min(nRuns, nRep)
      if (!is.null(memo) && memo$changes == changes && memo$n == n) return(memo$curve)
      cv <- curveOf(n)
      memo <<- list(changes = changes, n = n, curve = cv)
      cv
    },
    at = at,
    tops = function() tops,
    nObs = function() nObs,
    nRep = nRep, tau = tau, maxRL = maxRL)
}

# Worker side (called through .workerStub, see sim-cluster-worker.R). A worker
# keeps one run set at a time: its chunks' engine run sets and the state of
# each chunk's stream between continuations.
.workerRuns <- new.env(parent = emptyenv())

.workerRunsSetup <- function(chunks, token, k, p0, p1, tau, size, maxRL,
                             where) {
  rm(list = ls(.workerRuns, all.names = TRUE), envir = .workerRuns)
  sets <- lapply(chunks, function(ch) {
    list(ptr = .runsNew(k, p0, p1, tau, ch$size, size, maxRL), seed = ch$seed,
         index = ch$index, offset = ch$offset, sent = 0L)
  })
  assign(token, sets, envir = .workerRuns)
  token
}

# Continues every chunk of this worker to hMax on its own stream (the
# worker's own .Random.seed is put back afterwards), only the runs among
# the first nRuns of all chunks unless nRuns is NA, and returns the new
# records of each chunk continued (chunks: their indices), runs numbered
# across all chunks, the time points simulated and, unless sumsAt is NULL,
# the sums at sumsAt (as .workerRunsSums).
.workerRunsContinue <- function(token, hMax, nRuns, sumsAt = NULL, where) {
  if (!exists(token, envir = .workerRuns, inherits = FALSE)) {
    stop(sprintf("%s has no run set for this search", where), call. = FALSE)
  }
  sets <- get(token, envir = .workerRuns, inherits = FALSE)
  env <- globalenv()
  restore <- .keepSeed()
  on.exit(restore())
  chunks <- integer(0L)
  records <- list()
  nObs <- 0
  for (i in seq_along(sets)) {
    s <- sets[[i]]
    local <- if (is.na(nRuns)) NA_integer_ else max(0L, nRuns - s$offset)
    if (!is.na(local) && local == 0L) next
    assign(".Random.seed", s$seed, envir = env)
    nObs <- nObs + tryCatch(.runsContinue(s$ptr, hMax, local),
      error = function(e) {
        stop(sprintf("on %s: %s", where, conditionMessage(e)), call. = FALSE)
      },
      interrupt = function(e) {
        stop(sprintf("the run set was interrupted on %s", where), call. = FALSE)
      })
    sets[[i]]$seed <- get(".Random.seed", envir = env, inherits = FALSE)
    rec <- .runsRecords(s$ptr, s$sent)
    sets[[i]]$sent <- s$sent + length(rec$level)
    rec$run <- rec$run + s$offset
    chunks <- c(chunks, s$index)
    records[[length(records) + 1L]] <- rec
  }
  assign(token, sets, envir = .workerRuns)
  list(token = token, nObs = nObs, chunks = chunks, records = records,
       sums = if (!is.null(sumsAt)) .chunkSums(sets, sumsAt))
}

# The events of this worker's chunks, sorted (see .curveFromParts).
.workerRunsEvents <- function(token, where) {
  if (!exists(token, envir = .workerRuns, inherits = FALSE)) {
    stop(sprintf("%s has no run set for this search", where), call. = FALSE)
  }
  sets <- get(token, envir = .workerRuns, inherits = FALSE)
  list(token = token, part = .Call(C_dorvik_runs_events$address,
    lapply(sets, `[[`, "ptr"), as.integer(vapply(sets, `[[`, 0, "offset"))))
}

# The sums behind the estimate at each h over this worker's chunks (see
# .runsSums): list(n, sum, sumsq, capped), NA where some run has not passed h.
.workerRunsSums <- function(token, h, where) {
  if (!exists(token, envir = .workerRuns, inherits = FALSE)) {
    stop(sprintf("%s has no run set for this search", where), call. = FALSE)
  }
  list(token = token,
       sums = .chunkSums(get(token, envir = .workerRuns, inherits = FALSE), h))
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
