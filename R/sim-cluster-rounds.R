# The rounds of calls of the package's clustered functions, and the replies
# a cluster still owes.
#
# When this session is interrupted (or stopped by an error of its own, such
# as a time limit) while the workers compute, each worker finishes the call
# it has and sends its reply, which nobody reads: the next call on the
# cluster would read it instead of its own. Every round therefore runs in
# .onCluster(), which notes the cluster's nodes as owing replies when the
# round is left that way; the next clustered call first drains them
# (.drainCluster()): it sends every noted node a call that returns a fresh
# token and reads that node's replies until the token comes back, dropping
# the late ones. The nodes are told apart by identical(), which compares
# their connections.
#
# A reply must never be left half read: the rest of it would be taken for
# the next message. R looks at a time limit whenever it waits inside a read,
# so a limit that expires while a worker is busy would often be raised
# after the first bytes of its reply. On socket nodes the rounds therefore
# wait with socketSelect() in steps of a second, with a check point for
# interrupts and time limits between the steps and before the reply is
# read (.awaitReply()); the reply is then read as a whole with interrupts
# suspended and SIGINT held back (.readReply(): R's socket waits take an
# interrupt even when R has them suspended), and every call is written so
# too (.sendCall()). Other kinds of node are served by parallel's own round
# functions.
#
# fun(perNode[[i]], <extra>) on node i, as parallel::clusterApply() with one
# element per node, or fun(<extra>) on every node (perNode NULL), as
# parallel::clusterCall(), each() (if given) applied to every reply; every
# node's reply is read before an error of a worker is raised.
.clusterRound <- function(cl, fun, perNode = NULL, extra = list(), each = NULL) {
  if (!.socketNodes(cl)) {
    values <- if (is.null(perNode)) {
      do.call(parallel::clusterCall, c(list(cl, fun), extra))
    } else {
      do.call(parallel::clusterApply, c(list(cl, perNode, fun), extra))
    }
    return(if (is.null(each)) values else lapply(values, each))
  }
  for (i in seq_along(cl)) {
    .sendCall(cl[[i]], fun, if (is.null(perNode)) extra else c(perNode[i], extra))
  }
  # The replies in the order they come, so that reading one (and each(),
  # applied to every reply that is not a worker's error) overlaps the work
  # of the workers still busy; returned in node order.
  values <- vector("list", length(cl))
  waiting <- seq_along(cl)
  while (length(waiting)) {
    i <- waiting[.awaitReply(cl[waiting])]
    v <- .readReply(cl[[i]])
    values[i] <- list(if (is.null(each) || inherits(v, "try-error")) v else each(v))
    waiting <- waiting[waiting != i]
  }
  .remoteErrors(values)
}

# fun(x, extra) for every x of jobs, each on the next node free, as
# parallel::clusterApplyLB(); the values in the order of jobs.
.clusterRoundLB <- function(cl, fun, jobs, extra = list()) {
  if (!.socketNodes(cl)) {
    return(do.call(parallel::clusterApplyLB, c(list(cl, jobs, fun), extra)))
  }
  values <- vector("list", length(jobs))
  busy <- rep(NA_integer_, length(cl))    # the job each node has
  nextJob <- 1L
  give <- function(i) {
    .sendCall(cl[[i]], fun, c(jobs[nextJob], extra))
    busy[i] <<- nextJob
    nextJob <<- nextJob + 1L
  }
  for (i in seq_len(min(length(cl), length(jobs)))) give(i)
  while (any(!is.na(busy))) {
    at <- which(!is.na(busy))
    i <- at[.awaitReply(cl[at])]
    values[busy[i]] <- list(.readReply(cl[[i]]))
    busy[i] <- NA_integer_
    if (nextJob <= length(jobs)) give(i)
  }
  .remoteErrors(values)
}

.clusterOwed <- new.env(parent = emptyenv())
.clusterOwed$nodes <- list()

# Evaluates one round of calls on cl; an interrupt or an error of this
# session leaves cl noted as owing replies, and an error comes back with
# what happened (see .clusterFailure()).
.onCluster <- function(cl, expr) {
  owe <- function(cond) {
    if (!inherits(cond, "error") || !.remoteError(cond)) .noteOwed(cl)
  }
  tryCatch(withCallingHandlers(expr, interrupt = owe, error = owe),
           error = function(e) stop(.clusterFailure(e), call. = FALSE))
}

# Whether some node of cl owes replies of an interrupted call.
.owesReplies <- function(cl) {
  any(vapply(cl, function(node) {
    any(vapply(.clusterOwed$nodes, identical, NA, node))
  }, NA))
}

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
  socket <- .socketNodes(cl)
  send <- if (socket) .sendCall else .parallelSend
  recv <- if (socket) .recvReply else .parallelRecv
  token <- paste0("drain-", .nextToken())
  dropped <- 0L
  tryCatch({
    for (node in cl[owed]) send(node, function(x) x, list(token))
    for (node in cl[owed]) {
      while (!identical(recv(node), token)) dropped <- dropped + 1L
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

# Calls and replies sent at once. A message of more than a few KB goes
# out in pieces, and with Nagle's algorithm on, every piece after the first
# waits for the other end's delayed acknowledgement of the first (about
# 40 ms on Linux): a round with such a reply costs that much, whatever the
# work. A cluster made by dorvikCluster() has R's own socket option
# "no-delay" at both ends and needs nothing here. On any other socket
# cluster of parallel's, and only with the option dorvik.noDelay TRUE (the
# default), the package sets TCP_NODELAY itself on connections it did not
# open (see src/system/sockets.cpp), once per node for the session: in the
# session the TCP sockets whose own port is the one the node's connection
# names, on the worker the one whose peer is that port. Nothing else is
# touched: a node of another kind, or whose connection names no port, is
# left as it is. Returns the number of nodes set.
.quickNodes <- new.env(parent = emptyenv())
.quickNodes$nodes <- list()
.quickReplies <- function(cl) {
  if (!.socketNodes(cl) || inherits(cl, "dorvikCluster") ||
      !isTRUE(getOption("dorvik.noDelay", TRUE))) {
    return(invisible(0L))
  }
  # Nodes of clusters since stopped are forgotten.
  open <- vapply(.quickNodes$nodes, function(node) {
    isTRUE(tryCatch(isOpen(node$con), error = function(e) FALSE))
  }, NA)
  .quickNodes$nodes <- .quickNodes$nodes[open]
  todo <- !vapply(cl, function(node) {
    any(vapply(.quickNodes$nodes, identical, NA, node))
  }, NA)
  ports <- vapply(cl, function(node) {
    desc <- tryCatch(summary(node$con)$description, error = function(e) "")
    port <- suppressWarnings(as.integer(sub("^.*:([0-9]+)$", "\\1", desc)))
    if (grepl(":[0-9]+$", desc) && !is.na(port)) port else NA_integer_
  }, 0L)
  todo <- todo & !is.na(ports)
  if (!any(todo)) return(invisible(0L))
  # This session's side first, so that the call below goes out at once too.
  for (port in unique(ports[todo])) {
    .Call(C_dorvik_socket_no_delay$address, port, TRUE)
  }
  token <- .nextToken()
  sub <- cl[todo]
  class(sub) <- class(cl)
  replies <- .onCluster(sub, .clusterRound(sub, .workerFunction(),
    as.list(ports[todo]), extra = list(token = token,
      .version = getNamespaceVersion("dorvik")[[1L]], .op = ".workerQuick")))
  .checkReplies(replies, token)
  .quickNodes$nodes <- c(.quickNodes$nodes, unclass(sub))
  invisible(sum(todo))
}

# TCP_NODELAY on this worker's connection to the session at port (see
# .quickReplies).
.workerQuick <- function(port, token, where) {
  .Call(C_dorvik_socket_no_delay$address, as.integer(port), FALSE)
  list(token = token)
}

# A token naming one clustered estimate on the workers; made without the
# random-number generator.
.clusterState <- new.env(parent = emptyenv())
.clusterState$count <- 0
.nextToken <- function() {
  .clusterState$count <- .clusterState$count + 1
  sprintf("%d-%.0f-%s", Sys.getpid(), .clusterState$count,
          format(Sys.time(), "%Y%m%d%H%M%OS6"))
}

# Every reply of a round must belong to this estimate (and, for the chunks,
# come in chunk order). A cluster whose caller was interrupted while its
# workers were busy still owes their replies, and would hand them to the
# next call instead.
.checkReplies <- function(replies, token, index = NULL) {
  ours <- vapply(replies, function(r) {
    is.list(r) && identical(r$token, token)
  }, logical(1L))
  if (!is.null(index)) {
    ours <- ours & vapply(seq_along(replies), function(i) {
      identical(replies[[i]]$index, index[[i]])
    }, logical(1L))
  }
  if (!all(ours)) {
    stop(paste0(
      "the clustered estimate failed: the cluster answered with results of ",
      "an earlier call (was it interrupted?); stop the cluster with ",
      "parallel::stopCluster() and make a new one"), call. = FALSE)
  }
  invisible(TRUE)
}

# The message for an error of a cluster round. An error raised on a worker
# comes back as "one node produced an error: ..." and already names the
# host; an error about a connection means the connection to a worker
# failed; anything else (a time limit, say) stopped this session while the
# workers computed, and their late results are drained at the next call
# (see .drainCluster() in sim-cluster-rounds.R).
.clusterFailure <- function(e) {
  msg <- conditionMessage(e)
  if (grepl("connection", msg, fixed = TRUE)) {
    msg <- paste0(msg, " (a worker stopped or the cluster was stopped; ",
                  "make a new cluster)")
  } else if (!.remoteError(e)) {
    msg <- paste0(msg, " (in this session, while the workers computed; ",
                  "the cluster stays usable: the next call collects their ",
                  "late results first)")
  }
  paste0("the clustered estimate failed: ", msg)
}

# An error raised on a worker comes back as "one node produced an error"
# after every reply was read: nothing is owed then.
.remoteError <- function(e) grepl("produced (an error|errors)", conditionMessage(e))
