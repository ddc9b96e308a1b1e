# The delay runs of delayProfile() on a cluster: the nRep in-control runs
# cut into chunks of chunkSize (the last one smaller), each chunk one call
# of the engine's delay runs (.delayRuns) on a worker, on its own
# L'Ecuyer-CMRG stream from the caller's generator (sim-cluster-streams.R), or
# the streams `seeds` given (one per chunk: kSearch()'s common streams). The
# chunks depend only on nRep and chunkSize, so set.seed() before the call
# fixes the result for any cluster; the caller's .Random.seed advances by
# runif(6) (not at all with seeds given). The chunks are handed out as independent tasks (sim-cluster-tasks.R)
# and put together in chunk order: the same list as one serial call.
.delayCluster <- function(cl, h, k, p0, p1, tau, nRep, size = 1L,
                          maxRL = .runCap, seeds = NULL, chunkSize = .clusterChunk) {
  .checkCluster(cl)
  sizes <- .chunkSizes(nRep, chunkSize)
  if (is.null(seeds)) seeds <- .chunkSeeds(length(sizes))
  tasks <- lapply(seq_along(sizes), function(i) {
    list(index = i, size = sizes[[i]], seed = seeds[[i]])
  })
  .drainCluster(cl)
  token <- .nextToken()
  replies <- .onCluster(cl, .clusterRoundLB(cl, .workerFunction(), tasks, extra = list(
    token = token, h = h, k = k, p0 = p0, p1 = p1, tau = tau, size = size,
    maxRL = maxRL, .version = getNamespaceVersion("dorvik")[[1L]],
    .op = ".workerDelayChunk")))
  .checkReplies(replies, token, index = seq_along(tasks))
  parts <- lapply(replies, `[[`, "row")
  list(delay = do.call(rbind, lapply(parts, `[[`, "delay")),
       signal = unlist(lapply(parts, `[[`, "signal")),
       capped = Reduce(`+`, lapply(parts, `[[`, "capped")),
       draws = sum(vapply(parts, `[[`, 0, "draws")))
}

# Worker side: one chunk of delay runs on the chunk's stream.
.workerDelayChunk <- function(task, token, h, k, p0, p1, tau, size, maxRL, where) {
  .workerTask(task, token, task$seed, "chunk", where, function() {
    .delayRuns(h, k, p0, p1, tau, task$size, size, maxRL)
  })
}
