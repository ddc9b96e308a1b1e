# Replies a cluster still owes. When this session is interrupted (or stopped
# by an error of its own, such as a time limit) while the workers compute,
# each worker finishes the call it has and sends its reply, which nobody
# reads: the next call on the cluster would read it instead of its own.
# Every round of the package's clustered calls therefore runs in
# .onCluster(), which notes the cluster's nodes as owing replies when the
# round is left that way; the next clustered call first drains them
# (.drainCluster()): it sends every noted node a call that returns a fresh
# token and reads that node's replies until the token comes back, dropping
# the late ones. The nodes are told apart by identical(), which compares
# their connections.
#
# Only the node's own transport is used for that: parallel's sendCall() and
# recvResult(), the functions clusterCall() is made of (not exported).

.clusterOwed <- new.env(parent = emptyenv())
.clusterOwed$nodes <- list()

# Evaluates one round of calls on cl; an interrupt or an error of this
# session leaves cl noted as owing replies, and an error comes back with
# what happened (see .clusterFailure()).
# A time limit that expires while parallel waits for any worker (in
# socketSelect(), which does not look at it) would be raised at the next
# look, perhaps half-way through reading a large reply of the next round,
# which would leave that connection out of step for good; the check point
# after each round raises it between rounds instead.
.onCluster <- function(cl, expr) {
  owe <- function(cond) {
    if (!inherits(cond, "error") || !.remoteError(cond)) .noteOwed(cl)
  }
  tryCatch(withCallingHandlers({
    value <- expr
    .Call(C_dorvik_check_interrupt$address)
    value
  }, interrupt = owe, error = owe),
  error = function(e) stop(.clusterFailure(e), call. = FALSE))
}

# An error raised on a worker comes back as "one node produced an error"
# after every reply was read: nothing is owed then.
.remoteError <- function(e) grepl("produced (an error|errors)", conditionMessage(e))

.noteOwed <- function(cl) {
  for (node in cl) {
    if (!any(vapply(.clusterOwed$nodes, identical, NA, node))) {
      .clusterOwed$nodes <- c(.clusterOwed$nodes, list(node))
    }
  }
  invisible()
}

# Reads and drops the late replies of the noted nodes of cl, waiting for a
# worker that is still busy with the interrupted call. A node whose
# connection fails stops the call with an error that says to make a new
# cluster.
.drainCluster <- function(cl) {
  owed <- vapply(cl, function(node) {
    any(vapply(.clusterOwed$nodes, identical, NA, node))
  }, NA)
  if (!any(owed)) return(invisible(0L))
  message(sprintf(paste0(
    "collecting the late results of an interrupted call from %d worker%s of ",
    "the cluster first"), sum(owed), if (sum(owed) == 1L) "" else "s"))
  sendCall <- utils::getFromNamespace("sendCall", "parallel")
  recvResult <- utils::getFromNamespace("recvResult", "parallel")
  token <- paste0("drain-", .nextToken())
  dropped <- 0L
  tryCatch({
    for (node in cl[owed]) sendCall(node, function(x) x, list(token))
    for (node in cl[owed]) {
      while (!identical(recvResult(node), token)) dropped <- dropped + 1L
    }
  }, error = function(e) {
    stop(sprintf(paste0(
      "the cluster could not hand over the late results of an interrupted ",
      "call: %s (a worker stopped or the cluster was stopped; make a new ",
      "cluster)"), conditionMessage(e)), call. = FALSE)
  })
  keep <- !vapply(.clusterOwed$nodes, function(node) {
    any(vapply(cl, identical, NA, node))
  }, NA)
  .clusterOwed$nodes <- .clusterOwed$nodes[keep]
  invisible(dropped)
}
