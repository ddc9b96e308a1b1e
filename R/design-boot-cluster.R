# The replicates of an adjusted hSearch() on a cluster, in tasks of a few
# replicates each, about two tasks per worker (see sim-cluster-tasks.R): a
# replicate is short, and a task per replicate would cost more in
# messages than in runs. Every replicate's runs start on the same
# L'Ecuyer-CMRG stream, seed, in run sets of the worker's own, so the
# result does not depend on how they are grouped.

.bootOnCluster <- function(cl, s, charts, seed) {
  n <- ncol(charts)
  size <- max(1L, ceiling(n / (2 * length(cl))))
  groups <- split(seq_len(n), ceiling(seq_len(n) / size))
  tasks <- lapply(seq_along(groups), function(g) {
    list(index = g, charts = charts[, groups[[g]], drop = FALSE])
  })
  .clusterTasks(cl, ".workerBootReplicate", tasks, list(s = s, seed = seed))
}

.workerBootReplicate <- function(task, token, s, seed, where) {
  start <- function() assign(".Random.seed", seed, envir = globalenv())
  .workerTask(task, token, seed, "bootstrap task", where, function() {
    do.call(rbind, lapply(seq_len(ncol(task$charts)), function(i) {
      if (identical(s$method, "cycles")) .bootReplicateCycles(s, task$charts[, i], start) else
        .bootReplicate(s, task$charts[, i], start)
    }))
  })
}

# The interval replicates of chartGuarantee() on a cluster, grouped as
# above; every replicate's runs start on the same stream, seed, so the
# result does not depend on the grouping. law: the data's law of every
# chart, or a matrix of one per chart (column), as in the second level.
.guaranteeOnCluster <- function(cl, k, charts, law, h, nRep, n, within, seed) {
  size <- max(1L, ceiling(ncol(charts) / (2 * length(cl))))
  groups <- split(seq_len(ncol(charts)), ceiling(seq_len(ncol(charts)) / size))
  perChart <- is.matrix(law)
  tasks <- lapply(seq_along(groups), function(g) {
    list(index = g, charts = charts[, groups[[g]], drop = FALSE],
         laws = if (perChart) law[, groups[[g]], drop = FALSE])
  })
  .clusterTasks(cl, ".workerGuaranteeReplicate", tasks,
                list(k = k, law = if (perChart) NULL else law, h = h, nRep = nRep, n = n,
                     within = within, seed = seed))
}

.workerGuaranteeReplicate <- function(task, token, k, law, h, nRep, n, seed, within = NULL,
                                      where) {
  start <- function() assign(".Random.seed", seed, envir = globalenv())
  .workerTask(task, token, seed, "interval task", where, function() {
    do.call(rbind, lapply(seq_len(ncol(task$charts)), function(i) {
      .guaranteeReplicate(k, task$charts[, i], if (is.null(task$laws)) law else task$laws[, i],
                          h, nRep, n, within, start)
    }))
  })
}
