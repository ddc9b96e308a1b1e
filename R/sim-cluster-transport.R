# The cluster's transport: the one place that knows how parallel's socket
# workers talk. A worker (parallel's workLoop) reads a message
# list(type = "EXEC", data = list(fun, args, return, tag), tag) serialised
# on its connection, calls fun(args), and writes back
# list(type = "VALUE", value, success, time, tag); an error on the worker
# comes back as a value of class "try-error" (success FALSE). parallel
# exports none of this: its sendCall(), recvResult() and
# checkForRemoteErrors() are looked up here, and only here, and a test
# (test-cluster.R, "parallel's internals ...") fails loudly if their shape
# changes. On socket nodes the package writes and reads the messages
# itself, whole (see .sendCall() and .readReply()); any other kind of node
# (a cluster from another package, say) goes through parallel's own
# functions.

# parallel's unexported functions, looked up once per session.
.parallelFunctions <- new.env(parent = emptyenv())
.parallelInternal <- function(name) {
  f <- .parallelFunctions[[name]]
  if (is.null(f)) {
    f <- utils::getFromNamespace(name, "parallel")
    assign(name, f, envir = .parallelFunctions)
  }
  f
}
.parallelSend <- function(node, fun, args) .parallelInternal("sendCall")(node, fun, args)
.parallelRecv <- function(node) .parallelInternal("recvResult")(node)
.remoteErrors <- function(values) .parallelInternal("checkForRemoteErrors")(values)

# The message that makes a worker call fun(args) and send back its value.
.callMessage <- function(fun, args) {
  list(type = "EXEC", data = list(fun = fun, args = args, return = TRUE, tag = NULL),
       tag = NULL)
}

# Whether every node of cl is a socket node this transport reads and
# writes itself.
.socketNodes <- function(cl) {
  all(vapply(cl, function(node) {
    inherits(node, c("SOCKnode", "SOCK0node")) && inherits(node$con, "sockconn")
  }, NA))
}

# A check point for the session: a pending interrupt, or a time limit that
# expired while R waited in a socket wait, is raised here.
.checkPoint <- function() invisible(.Call(C_dorvik_check_interrupt$address))

# Writes one call as a whole: serialised first (as parallel's sendData()
# would, XDR unless the node is a SOCK0node), then written in one piece, so
# that R looks at a time limit only before its first byte; SIGINT is held
# back meanwhile.
.sendCall <- function(node, fun, args) {
  bytes <- serialize(.callMessage(fun, args), NULL, xdr = !inherits(node, "SOCK0node"))
  .whole(writeBin(bytes, node$con))
  invisible()
}

# Waits until one of the nodes has a reply (its index), raising interrupts
# and time limits only between steps of the wait.
.awaitReply <- function(nodes) {
  cons <- lapply(nodes, `[[`, "con")
  repeat {
    ready <- socketSelect(cons, timeout = 1)
    .checkPoint()
    if (any(ready)) return(which(ready)[1L])
  }
}

.recvReply <- function(node) {
  .awaitReply(list(node))
  .readReply(node)
}

# Reads one reply as a whole and returns its value. R's own read would
# wait for each piece of a large reply in R's socket wait, which raises a
# time limit that expires meanwhile and leaves the rest of the reply to be
# taken for the next one; the engine's reader (src/glue/connection.cpp)
# takes the pieces as they come without R's wait, with SIGINT held back,
# so that interrupts and time limits are raised only at the next check
# point, between two messages.
.readReply <- function(node) {
  reply <- .whole(.Call(C_dorvik_read_reply$address, node$con))
  if (!is.list(reply) || !identical(reply$type, "VALUE")) {
    stop("a worker's reply is not a value (the cluster is out of step; make a new cluster)",
         call. = FALSE)
  }
  reply$value
}

# Evaluates expr with SIGINT held back by the operating system; a Ctrl-C
# meanwhile is delivered afterwards and raised at the next check point.
.whole <- function(expr) {
  held <- .Call(C_dorvik_hold_interrupts$address, TRUE)
  on.exit(.Call(C_dorvik_hold_interrupts$address, held))
  expr
}
