# The replicates of an adjusted hSearch() on a cluster: one task per
# replicate (see cluster-tasks.R). Every replicate's runs start on the same
# L'Ecuyer-CMRG stream, seed, in run sets of the worker's own.

.bootOnCluster <- function(cl, s, charts, seed) {
  tasks <- lapply(seq_len(ncol(charts)), function(i) {
    list(index = i, chart = charts[, i])
  })
  .clusterTasks(cl, ".workerBootReplicate", tasks, list(s = s, seed = seed))
}

.workerBootReplicate <- function(task, token, s, seed, where) {
  start <- function() assign(".Random.seed", seed, envir = globalenv())
  .workerTask(task, token, seed, "bootstrap replicate", where,
              function() .bootReplicate(s, task$chart, start))
}
