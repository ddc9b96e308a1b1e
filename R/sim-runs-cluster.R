# Run sets on a cluster. The nRep runs are cut into chunks of .clusterChunk
# runs (the last one smaller), as in the clustered getARL(); chunk i draws
# from its own L'Ecuyer-CMRG stream and stays on one worker for the life of
# the run set, so that it can be continued there. The chunks depend only on
# nRep and the streams only on the caller's generator (advanced by
# runif(6) when the seeds are made here), so the records, and every result
# built on them, are the same for any number of workers.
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
  onCluster <- function(expr) .onCluster(cl, expr)
  ready <- onCluster(.clusterRound(cl, stub, perWorker, extra = list(
    token = token, k = k, p0 = p0, p1 = p1, tau = tau, size = size,
    maxRL = maxRL, .version = version, .op = ".workerRunsSetup")))
  .checkReplies(lapply(ready, function(r) list(token = r)), token)

  records <- list(level = double(0L), time = integer(0L), run = integer(0L))
  nObs <- 0
  list(
    continue = function(hMax, nRuns = NA_integer_) {
      replies <- onCluster(.clusterRound(cl, stub, extra = list(
        token = token, hMax = hMax, nRuns = nRuns, .version = version,
        .op = ".workerRunsContinue")))
      .checkReplies(replies, token)
      for (r in replies) {
        records$level <<- c(records$level, r$records$level)
        records$time <<- c(records$time, r$records$time)
        records$run <<- c(records$run, r$records$run)
      }
      added <- sum(vapply(replies, `[[`, 0, "nObs"))
      nObs <<- nObs + added
      added
    },
    records = function() records,
    curve = function(nRuns = NULL) {
      if (is.null(nRuns)) return(.curveFromRecords(records, nRep, tau, maxRL))
      keep <- records$run <= nRuns
      .curveFromRecords(lapply(records, `[`, keep), nRuns, tau, maxRL)
    },
    at = function(h) {
      cv <- .curveFromRecords(records, nRep, tau, maxRL)
      i <- .pieceAt(cv, h)
      list(ARL = cv$ARL[i], SE = cv$SE[i], runs = cv$runs[i], capped = cv$capped[i])
    },
    tops = function() {
      # Records come in time order per run: the last one is its maximum.
      tops <- numeric(nRep)
      tops[records$run] <- records$level
      tops
    },
    nObs = function() nObs,
    nRep = nRep, tau = tau, maxRL = maxRL)
}

# Worker side (called through .workerStub, see cluster-worker.R). A worker
# keeps one run set at a time: its chunks' engine run sets and the state of
# each chunk's stream between continuations.
.workerRuns <- new.env(parent = emptyenv())

.workerRunsSetup <- function(chunks, token, k, p0, p1, tau, size, maxRL,
                             where) {
  rm(list = ls(.workerRuns, all.names = TRUE), envir = .workerRuns)
  sets <- lapply(chunks, function(ch) {
    list(ptr = .runsNew(k, p0, p1, tau, ch$size, size, maxRL), seed = ch$seed,
         offset = ch$offset, sent = 0L)
  })
  assign(token, sets, envir = .workerRuns)
  token
}

# Continues every chunk of this worker to hMax on its own stream (the
# worker's own .Random.seed is put back afterwards), only the runs among
# the first nRuns of all chunks unless nRuns is NA, and returns the new
# records, runs numbered across all chunks, and the time points simulated.
.workerRunsContinue <- function(token, hMax, nRuns, where) {
  if (!exists(token, envir = .workerRuns, inherits = FALSE)) {
    stop(sprintf("%s has no run set for this search", where), call. = FALSE)
  }
  sets <- get(token, envir = .workerRuns, inherits = FALSE)
  env <- globalenv()
  restore <- .keepSeed()
  on.exit(restore())
  level <- list(); time <- list(); run <- list()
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
    level[[i]] <- rec$level; time[[i]] <- rec$time; run[[i]] <- rec$run + s$offset
  }
  assign(token, sets, envir = .workerRuns)
  list(token = token, nObs = nObs,
       records = list(level = unlist(level), time = unlist(time),
                      run = unlist(run)))
}
