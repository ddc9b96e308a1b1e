# The executor's entry points for getARL()'s and the delay profile's runs,
# serial (cl NULL) or on a cluster, one interface for both (as .runs() is
# for run sets, sim-runs.R): the features call these and never branch on
# cl themselves. The top of the sim layer's cluster files, which form no
# cycle: sim-cluster-transport.R (parallel's messages) <- sim-cluster-worker.R
# (the stub, the operations' table, the store) <- sim-cluster-rounds.R
# (rounds, tokens, replies owed) <- sim-cluster.R (the session's side,
# getARL on a cluster) <- sim-cluster-tasks.R (.tasks(), .chunks()) <- this.

# getARL()'s estimate (list(ARL, SE, runLengths, gaveUp)) through the
# executor: serially (.arlSerial) or on the cluster cl (.arlCluster).
.arl <- function(cl, h, k, p0, p1, nRep, tau, size = 1L, maxRL = .runCap) {
  if (is.null(cl)) return(.arlSerial(h, k, p0, p1, nRep, tau, size, maxRL))
  .arlCluster(cl, h, k, p0, p1, nRep, tau, size = size, maxRL = maxRL)
}

# The delay runs of delayProfile() (see .delayRuns()) through the executor
# (.chunks()): serially one call on the session's generator; on a cluster
# chunks of .clusterChunk runs on their own streams (`seeds`, one per
# chunk: kSearch()'s common streams, or drawn from the caller's
# generator), put together in chunk order: the same list as one serial
# call on those streams.
.delays <- function(cl, h, k, p0, p1, tau, nRep, size = 1L, maxRL = .runCap,
                    seeds = NULL) {
  parts <- .chunks(cl, ".delayChunk", nRep, h = h, k = k, p0 = p0, p1 = p1,
                   tau = tau, size = size, maxRL = maxRL, seeds = seeds)
  list(delay = do.call(rbind, lapply(parts, `[[`, "delay")),
       signal = unlist(lapply(parts, `[[`, "signal")),
       capped = Reduce(`+`, lapply(parts, `[[`, "capped")),
       draws = sum(vapply(parts, `[[`, 0, "draws")))
}

# The worker operation of .delays(): one chunk of delay runs.
.delayChunk <- function(item, start, h, k, p0, p1, tau, size, maxRL) {
  .delayRuns(h, k, p0, p1, tau, item$size, size, maxRL)
}
