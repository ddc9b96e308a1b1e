# The clustered path of getARL(): the nRep replications are cut into chunks
# of chunkSize (the last one smaller), each chunk is one call of the getARL
# entry point on a worker of the cluster, and the chunks are pooled exactly.
#
# - The chunk sizes depend only on nRep and chunkSize, never on the number of
#   workers, and chunk i draws from its own L'Ecuyer-CMRG stream derived from
#   the caller's generator (see cluster-streams.R). So set.seed() before the
#   call fixes the result for any cluster, one worker or many; the result is
#   not the serial one (other streams), and both are exact for their streams.
# - The caller's .Random.seed advances by exactly runif(6); its RNG kind is
#   never changed.
# - Pooling: the run lengths are concatenated in chunk order; ARL and SE come
#   from the pooled sum and sum of squares with the library's formula,
#   ARL = sum / N and SE = sqrt((sumsq / N - ARL^2) / N) with N = nRep. Run
#   lengths are whole numbers, so the sums are exact in any order (below
#   2^53) and the pooled values are those of one call over all run lengths.
# - gaveUp is TRUE when any chunk gave up; ARL is then 0 and SE NA, as in the
#   serial path, and run lengths a chunk did not fill are NA.
#
# The inputs are checked already: h, k, p0, p1 as double, nRep and tau as
# integer. Chunks are handed out with clusterApplyLB, so faster workers take
# more chunks; the results come back in chunk order either way.
.arlCluster <- function(cl, h, k, p0, p1, nRep, tau, chunkSize = 1000L) {
  .checkCluster(cl)
  sizes <- .chunkSizes(nRep, chunkSize)
  seeds <- .chunkSeeds(length(sizes))
  chunks <- Map(function(size, seed) list(size = size, seed = seed),
                sizes, seeds)

  results <- tryCatch(
    parallel::clusterApplyLB(cl, chunks, .workerFunction(),
                             h = h, k = k, p0 = p0, p1 = p1, tau = tau),
    error = function(e) stop(.clusterFailure(e), call. = FALSE))

  .poolChunks(results, nRep)
}

# The message for an error of clusterApplyLB. An error raised on a worker
# comes back as "one node produced an error: ..." and already names the
# host; anything else means the connection to a worker failed.
.clusterFailure <- function(e) {
  msg <- conditionMessage(e)
  if (!grepl("produced (an error|errors)", msg)) {
    msg <- paste0(msg, " (a worker stopped or the cluster was stopped; ",
                  "make a new cluster)")
  }
  paste0("the clustered estimate failed: ", msg)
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

# The pooled result of the chunks, in chunk order.
.poolChunks <- function(results, nRep) {
  runLengths <- unlist(lapply(results, `[[`, "runLengths"), use.names = FALSE)
  if (is.null(runLengths)) runLengths <- double(0L)
  gaveUp <- any(vapply(results, `[[`, logical(1L), "gaveUp"))
  if (gaveUp) {
    return(list(ARL = 0, SE = NA_real_, runLengths = runLengths,
                gaveUp = TRUE))
  }
  N <- as.double(nRep)
  arl <- sum(runLengths) / N
  se <- sqrt((sum(runLengths * runLengths) / N - arl * arl) / N)
  list(ARL = arl, SE = se, runLengths = runLengths, gaveUp = FALSE)
}
