# The replicates of an adjusted hSearch() on a cluster: one task per
# replicate, handed out with clusterApplyLB. Every replicate's runs start on
# the same L'Ecuyer-CMRG stream (seed), in run sets of the worker's own, so
# its result depends only on its chart and the stream: the same for any
# number of workers.

.bootOnCluster <- function(cl, s, charts, seed) {
  tasks <- lapply(seq_len(ncol(charts)), function(i) {
    list(index = i, chart = charts[, i])
  })
  stub <- .workerFunction()
  token <- .nextToken()
  replies <- tryCatch(
    parallel::clusterApplyLB(cl, tasks, stub, token = token, s = s,
                             seed = seed,
                             .version = getNamespaceVersion("dorvik")[[1L]],
                             .op = ".workerBootReplicate"),
    error = function(e) stop(.clusterFailure(e), call. = FALSE))
  .checkReplies(replies, token, index = seq_along(tasks))
  do.call(rbind, lapply(replies, `[[`, "row"))
}

# Worker side: one replicate on the stream seed; the worker's own
# .Random.seed is put back afterwards.
.workerBootReplicate <- function(task, token, s, seed, where) {
  restore <- .keepSeed()
  on.exit(restore())
  start <- function() assign(".Random.seed", seed, envir = globalenv())
  row <- tryCatch(.bootReplicate(s, task$chart, start),
    error = function(e) {
      stop(sprintf("on %s: %s", where, conditionMessage(e)), call. = FALSE)
    },
    interrupt = function(e) {
      stop(sprintf("a bootstrap replicate was interrupted on %s", where),
           call. = FALSE)
    })
  list(token = token, index = task$index, row = row)
}
