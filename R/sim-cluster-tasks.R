# Independent tasks on a cluster (the bootstrap replicates of an adjusted
# hSearch(), the references of referenceSize()): one task per element of
# tasks, each a list with its index, handed out to the next free worker in
# one round that survives an interrupt (see sim-cluster-rounds.R). Each task
# draws from a stream fixed by its caller, so its result does not depend on
# the worker or the number of workers.

# The rows the tasks return, bound in task order. op names the worker
# function (called through .workerStub), extra its other arguments.
.clusterTasks <- function(cl, op, tasks, extra) {
  .drainCluster(cl)
  .quickReplies(cl)
  token <- .nextToken()
  replies <- .onCluster(cl, .clusterRoundLB(cl, .workerFunction(), tasks, extra = c(
    list(token = token), extra,
    list(.version = getNamespaceVersion("dorvik")[[1L]], .op = op))))
  .checkReplies(replies, token, index = seq_along(tasks))
  do.call(rbind, lapply(replies, `[[`, "row"))
}

# Worker side: fun() with the worker's generator at seed (its own state put
# back afterwards); an error or an interrupt comes back as an error naming
# the host and the task.
.workerTask <- function(task, token, seed, what, where, fun) {
  restore <- .keepSeed()
  on.exit(restore())
  assign(".Random.seed", seed, envir = globalenv())
  row <- tryCatch(fun(),
    error = function(e) {
      stop(sprintf("on %s: %s", where, conditionMessage(e)), call. = FALSE)
    },
    interrupt = function(e) {
      stop(sprintf("%s %d was interrupted on %s", what, task$index, where),
           call. = FALSE)
    })
  list(token = token, index = task$index, row = row)
}
