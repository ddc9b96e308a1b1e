# Independent work through the executor, serial (cl NULL) or on a cluster,
# one interface for both as .runs() is for run sets:
# - .tasks(): one item each (a bootstrap replicate, a reference sample),
#   the rows they give bound in item order;
# - .chunks(): nRep runs of one kind (getARL's run lengths, delay runs), in
#   one serial call, or in chunks of chunkSize on the workers, the chunks'
#   values in chunk order.
# The work itself is a worker operation (.workerOps) with the arguments
# (item, start, ...): item its own part, start() the function that puts the
# generator where the item's runs begin, `...` what all items share.

# The rows of op(items[[i]], start, ...) for every item, bound in item order.
# Serially they run in this session one after the other, on its generator:
# start is `start` (NULL: the generator goes on from item to item). On a
# cluster every item draws from a stream of its own: `seed` for all (each
# item's start() puts it in place), or without one the i-th of streams
# drawn here (.chunkSeeds(), the session's .Random.seed advanced by
# runif(6)), one task per item; with `seed`, the items go in about two
# tasks per worker (an item is short, and a task per item would cost more
# in messages than in runs). Either way, a result does not depend on the
# worker or the number of workers. done(i) is called once i items are done.
.tasks <- function(cl, op, items, ..., start = NULL, seed = NULL, done = NULL) {
  n <- length(items)
  if (is.null(cl)) {
    fun <- .workerOp(op)
    rows <- lapply(seq_len(n), function(i) {
      row <- fun(items[[i]], start, ...)
      if (!is.null(done)) done(i)
      row
    })
    return(do.call(rbind, rows))
  }
  ex <- .clusterOpen(cl)
  if (is.null(seed)) {
    seeds <- .chunkSeeds(n)
    tasks <- lapply(seq_len(n), function(i) {
      list(index = i, items = items[i], seed = seeds[[i]])
    })
  } else {
    size <- max(1L, ceiling(n / (2 * length(cl))))
    groups <- split(seq_len(n), ceiling(seq_len(n) / size))
    tasks <- lapply(seq_along(groups), function(g) {
      list(index = g, items = items[groups[[g]]], seed = seed)
    })
  }
  replies <- ex$balanced(".workerTasks", tasks, itemOp = op, shared = list(...),
                         bind = TRUE)
  if (!is.null(done)) done(n)
  do.call(rbind, lapply(replies, `[[`, "row"))
}

# Worker side of .tasks() and .chunks(): the task's items one after the
# other, each starting on the task's stream; their rows bound (bind) or
# their values as a list.
.workerTasks <- function(task, token, itemOp, shared, bind, where) {
  fun <- .workerOp(itemOp)
  start <- function() assign(".Random.seed", task$seed, envir = globalenv())
  values <- .onSeed(task$seed, lapply(task$items, function(item) {
    do.call(fun, c(list(item, start), shared))
  }))
  list(token = token, index = task$index,
       row = if (bind) do.call(rbind, values) else values)
}

# The values of op(item, start, ...) over nRep runs: serially one call on
# this session's generator with item list(size = nRep) (a list of one
# value); on a cluster, chunks of chunkSize runs (the last one smaller),
# chunk i with item list(size, index = i) on its own L'Ecuyer-CMRG stream,
# seeds[[i]] or drawn here, handed out to the next free worker: the values
# in chunk order. The chunks depend only on nRep and chunkSize, so
# set.seed() before the call fixes the result for any cluster.
.chunks <- function(cl, op, nRep, ..., seeds = NULL, chunkSize = .clusterChunk) {
  if (is.null(cl)) return(list(.workerOp(op)(list(size = nRep), NULL, ...)))
  sizes <- .chunkSizes(nRep, chunkSize)
  ex <- .clusterOpen(cl)
  if (is.null(seeds)) seeds <- .chunkSeeds(length(sizes))
  tasks <- lapply(seq_along(sizes), function(i) {
    list(index = i, items = list(list(size = sizes[[i]], index = i)),
         seed = seeds[[i]])
  })
  replies <- ex$balanced(".workerTasks", tasks, itemOp = op, shared = list(...),
                         bind = FALSE)
  lapply(replies, function(r) r$row[[1L]])
}
