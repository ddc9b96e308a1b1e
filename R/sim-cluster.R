# The clustered path of getARL(): the nRep replications are cut into chunks
# of chunkSize (the last one smaller), each chunk is one serial estimate
# (.arlSerial, with the entry point's rules) on a worker of the cluster, and
# the chunks are pooled exactly.
#
# - The chunk sizes depend only on nRep and chunkSize, never on the number of
#   workers, and chunk i draws from its own L'Ecuyer-CMRG stream derived from
#   the caller's generator (see sim-cluster-streams.R). So set.seed() before the
#   call fixes the result for any cluster, one worker or many; the result is
#   not the serial one (other streams), and both are exact for their streams.
# - The caller's .Random.seed advances by exactly runif(6); its RNG kind is
#   never changed.
# - Pooling: the run lengths are concatenated in chunk order; ARL and SE come
#   from them by .arlSE() with N = nRep, the library's formula. Run lengths
#   are whole numbers, so the sums are exact in any order (below 2^53) and
#   the pooled values are those of one call over all run lengths.
# - gaveUp is TRUE when any chunk gave up; ARL is then 0 and SE NA, as in the
#   serial path, and run lengths a chunk did not fill are NA.
#
# The inputs are checked already: h, k, p0, p1 as double (or p0, p1 a case
# mix), nRep, tau, size (observations per time point) and maxRL (the cap)
# as integer. Chunks are handed out as clusterApplyLB() does (.clusterRoundLB),
# so faster workers take more chunks; the workers keep their chunks' run lengths and hand them over
# in one reply each at the end (see sim-cluster-worker.R), and they are put back
# in chunk order.
.arlCluster <- function(cl, h, k, p0, p1, nRep, tau, chunkSize = 1000L,
                        size = 1L, maxRL = .runCap) {
  ex <- .clusterOpen(cl)
  sizes <- .chunkSizes(nRep, chunkSize)
  seeds <- .chunkSeeds(length(sizes))
  chunks <- lapply(seq_along(sizes), function(i) {
    list(index = i, size = sizes[[i]], seed = seeds[[i]])
  })
  # Collected at the end; let go of on any other way out.
  collected <- FALSE
  on.exit(if (!collected) ex$forget())
  ex$round(".workerSetup", h = h, k = k, p0 = p0, p1 = p1, tau = tau, size = size,
           maxRL = maxRL)
  status <- ex$balanced(".workerChunk", chunks)
  kept <- ex$round(".workerCollect")
  collected <- TRUE
  .poolChunks(.runsInChunkOrder(lapply(kept, `[[`, "runs"), length(chunks)),
              vapply(status, `[[`, logical(1L), "gaveUp"), nRep)
}

# The executor's session side on a cluster, the one preamble of every
# clustered call: cl checked, the late replies of an interrupted call
# collected (.drainCluster()), the connections set to send at once
# (.quickReplies()), and a token that names this job on the workers.
# Returns the job's rounds, every one through the worker stub and with
# every reply checked for the token (.checkReplies()):
# - round(op, ..., perNode = NULL, .each = NULL): op(...) on every worker,
#   or op(perNode[[i]], ...) on worker i; the replies in worker order,
#   .each() applied to each as it comes in;
# - balanced(op, jobs, ...): op(job, ...) for every job, each on the next
#   worker free (jobs are lists with their index); the replies in job order;
# - forget(): the session lets go of the job: what the workers store
#   under its token is dropped at the cluster's next call.
# The first round also tells the workers which stored jobs the session has
# let go of since its last call on the cluster.
.clusterOpen <- function(cl) {
  .checkCluster(cl)
  .drainCluster(cl)
  .quickReplies(cl)
  token <- .nextToken()
  stub <- .workerFunction()
  version <- getNamespaceVersion("dorvik")[[1L]]
  key <- .clusterKey(cl)
  extra <- function(args) {
    gone <- .clusterGone$tokens
    drop <- unname(gone[names(gone) == key])
    .clusterGone$tokens <- gone[names(gone) != key]
    c(list(token = token), args, list(.version = version, .op = NULL, .drop = drop))
  }
  call <- function(op, args) {
    e <- extra(args)
    e$.op <- op
    e
  }
  list(
    token = token, cl = cl,
    round = function(op, ..., perNode = NULL, .each = NULL) {
      replies <- .onCluster(cl, .clusterRound(cl, stub, perNode,
                                              extra = call(op, list(...)), each = .each))
      .checkReplies(replies, token)
      replies
    },
    balanced = function(op, jobs, ...) {
      replies <- .onCluster(cl, .clusterRoundLB(cl, stub, jobs,
                                                extra = call(op, list(...))))
      .checkReplies(replies, token, index = vapply(jobs, `[[`, 0L, "index"))
      replies
    },
    forget = function() .clusterForget(key, token))
}

# The tokens of the jobs this session has let go of on each cluster, not yet
# told to its workers, named by the cluster's key. A run set's finalizer
# notes its token here: it runs inside a garbage collection, where no round
# may go out.
.clusterGone <- new.env(parent = emptyenv())
.clusterGone$tokens <- character(0L)
.clusterForget <- function(key, token) {
  .clusterGone$tokens <- c(.clusterGone$tokens, stats::setNames(token, key))
  invisible()
}

# A cluster's key while it runs: its first node's connection (a new
# cluster may reuse the number of a stopped one's, whose tokens its
# workers then do not hold).
.clusterKey <- function(cl) {
  con <- cl[[1L]]$con
  if (is.null(con)) "" else as.character(as.integer(con))
}

# The run lengths kept by the workers, as a list in chunk order; every chunk
# must have come back exactly once.
.runsInChunkOrder <- function(kept, nChunks) {
  runs <- unlist(kept, recursive = FALSE)
  index <- as.integer(names(runs))
  if (length(runs) != nChunks || !setequal(index, seq_len(nChunks))) {
    stop(sprintf(paste0(
      "the clustered estimate failed: the workers returned %d of %d chunks ",
      "(a worker was restarted or is shared with another session?)"),
      length(unique(index)), nChunks), call. = FALSE)
  }
  runs[order(index)]
}

# A usable cluster: any object of class "cluster" from the parallel package
# with at least one worker.
.checkCluster <- function(cl) {
  if (!inherits(cl, "cluster")) {
    stop(sprintf(paste0(
      "'cl' must be a cluster made by parallel::makeCluster() (or NULL for ",
      "the serial path), not an object of class \"%s\""),
      paste(class(cl), collapse = "\", \"")), call. = FALSE)
  }
  if (length(cl) < 1L) {
    stop("'cl' must be a cluster with at least one worker", call. = FALSE)
  }
  invisible(cl)
}

# Chunk sizes for nRep replications: full chunks of chunkSize, then the rest.
.chunkSizes <- function(nRep, chunkSize) {
  if (length(chunkSize) != 1L || !is.numeric(chunkSize) ||
      !is.finite(chunkSize) || chunkSize < 1 || chunkSize != round(chunkSize) ||
      chunkSize > .Machine$integer.max) {
    stop("'chunkSize' must be a single whole number >= 1", call. = FALSE)
  }
  chunkSize <- as.integer(chunkSize)
  nFull <- nRep %/% chunkSize
  rest <- nRep - nFull * chunkSize
  as.integer(c(rep(chunkSize, nFull), if (rest > 0L) rest))
}

# The pooled result of the chunks: their run lengths in chunk order and
# whether each gave up.
.poolChunks <- function(runs, gaveUp, nRep) {
  runLengths <- unlist(runs, use.names = FALSE)
  if (is.null(runLengths)) runLengths <- double(0L)
  if (any(gaveUp)) {
    return(list(ARL = 0, SE = NA_real_, runLengths = runLengths,
                gaveUp = TRUE))
  }
  est <- .arlSE(runLengths, nRep)
  list(ARL = est$ARL, SE = est$SE, runLengths = runLengths, gaveUp = FALSE)
}

# getARL() on a cluster takes three calls on the workers: .workerSetup
# keeps the chart parameters, .workerChunk runs one chunk and keeps its run
# lengths on the worker, and .workerCollect hands over all kept run
# lengths at once and lets the entry go. The per-chunk replies stay small.
.workerSetup <- function(token, h, k, p0, p1, tau, where, size = 1L,
                         maxRL = .runCap) {
  .storeNew(token, list(h = h, k = k, p0 = p0, p1 = p1, tau = tau, size = size,
                        maxRL = maxRL, runs = list()))
  list(token = token)
}

# One chunk, one serial estimate (.arlSerial) on the chunk's own
# L'Ecuyer-CMRG state.
.workerChunk <- function(chunk, token, where) {
  par <- .storeGet(token, "no parameters for this estimate")
  res <- .onSeed(chunk$seed, .arlSerial(par$h, par$k, par$p0, par$p1, chunk$size,
                                        par$tau, par$size, par$maxRL))
  par$runs[[as.character(chunk$index)]] <- res$runLengths
  .storeSet(token, par)
  list(token = token, index = chunk$index, gaveUp = res$gaveUp)
}

# The run lengths of this worker's chunks, named by chunk index; the entry
# goes. Every reply carries the token, so the caller can tell it from a
# reply owed to an earlier, interrupted call.
.workerCollect <- function(token, where) {
  runs <- .storeGet(token, "no results for this estimate")$runs
  .storeDrop(token)
  list(token = token, runs = runs)
}
