# The worker side of the executor: the one wrapper every call runs in on a
# worker (.workerStub), the table of the operations it may call
# (.workerOps), and the one store that keeps what an operation leaves for
# the next call of the same job (.store*).
#
# Only .workerStub travels to the workers, with the base environment as its
# environment (see .workerFunction): a function whose environment is the
# dorvik namespace would be serialised with a reference to that namespace,
# and a worker without the package would fail to unserialise it with an
# obscure message. The stub loads the package itself, says which host lacks
# it or has another version, drops the stored jobs the session has let go
# of (.drop), and calls the operation named .op from the table, in the
# worker's own dorvik namespace. An error of the operation comes back as an
# error naming the host; an interrupt of the worker as an error too (the
# worker loop would swallow it and leave the session waiting).

# The worker operations, by the name of their function: the only functions
# a worker calls on the session's behalf, and the only ones the serial
# backend of the executor calls by name (.workerOp). An operation named in
# a call of the executor (.clusterOpen()'s rounds, .tasks(), .chunks())
# is a call of that function from the caller: tools/layers.R reads this
# table and checks those calls as any other. To add one, see
# CONTRIBUTING.md ("Adding a worker operation").
.workerOps <- c(
  # getARL() on a cluster (sim-cluster.R)
  ".workerSetup", ".workerChunk", ".workerCollect",
  # run sets (sim-runs-cluster.R)
  ".workerRunsSetup", ".workerRunsContinue", ".workerRunsEvents",
  ".workerRunsRecords", ".workerRunsPaths", ".workerRunsSums",
  # independent tasks and chunks (sim-cluster-tasks.R), and their items
  ".workerTasks", ".delayChunk", ".bootItem", ".guaranteeItem",
  ".plugInItem",
  # the transport (sim-cluster-rounds.R)
  ".workerQuick"
)

# The function of operation op, from this namespace.
.workerOp <- function(op) {
  if (!is.character(op) || length(op) != 1L || !op %in% .workerOps) {
    stop(sprintf("'%s' is not a worker operation", paste(op, collapse = " ")),
         call. = FALSE)
  }
  get(op, envir = asNamespace("dorvik"), inherits = FALSE)
}

.workerStub <- function(..., .version, .op, .drop = character(0L)) {
  where <- sprintf("worker host '%s' (process %d)",
                   Sys.info()[["nodename"]], Sys.getpid())
  if (!requireNamespace("dorvik", quietly = TRUE)) {
    stop(sprintf(paste0(
      "package 'dorvik' is not installed on %s: install it on every host ",
      "that runs cluster workers (library paths there: %s)"),
      where, paste(.libPaths(), collapse = ", ")), call. = FALSE)
  }
  version <- getNamespaceVersion("dorvik")[[1L]]
  if (!identical(version, .version)) {
    stop(sprintf(paste0(
      "package 'dorvik' on %s is version %s, but this session has %s: ",
      "install the same version on every host"),
      where, version, .version), call. = FALSE)
  }
  asNamespace("dorvik")$.workerCall(.op, .drop, where, list(...))
}

# .workerStub's work once the package is there: the stored jobs let go of
# dropped, then the operation.
.workerCall <- function(op, drop, where, args) {
  .storeDrop(drop)
  fun <- .workerOp(op)
  tryCatch(do.call(fun, c(args, list(where = where))),
    error = function(e) {
      msg <- conditionMessage(e)
      stop(if (grepl(where, msg, fixed = TRUE)) msg else
             sprintf("on %s: %s", where, msg), call. = FALSE)
    },
    interrupt = function(e) {
      stop(sprintf("the call was interrupted on %s", where), call. = FALSE)
    })
}

# .workerStub detached from the dorvik namespace, ready to be serialised.
.workerFunction <- function() {
  f <- .workerStub
  environment(f) <- baseenv()
  f
}

# The store: what a worker keeps between the calls of one job (the
# parameters and run lengths of a clustered getARL(), the chunks of a run
# set), under the job's token. One lifetime rule for all: an entry lives
# until the session lets go of the job; the session notes that
# (.clusterForget()) and its next call on the cluster drops the entry
# (.drop above); beyond .storeMax entries (jobs of other sessions' clusters,
# or not yet collected) the oldest go first.
.workerStore <- new.env(parent = emptyenv())
.storeMax <- 16L
.storeBorn <- new.env(parent = emptyenv())
.storeBorn$count <- 0

.storeNew <- function(token, value) {
  held <- ls(.workerStore, all.names = TRUE)
  if (length(held) >= .storeMax) {
    born <- vapply(held, function(t) get(t, envir = .workerStore)$born, 0)
    rm(list = held[order(born)][seq_len(length(held) - .storeMax + 1L)],
       envir = .workerStore)
  }
  .storeBorn$count <- .storeBorn$count + 1
  value$born <- .storeBorn$count
  assign(token, value, envir = .workerStore)
  invisible(token)
}

# The entry of token; what names the job in the error if there is none.
.storeGet <- function(token, what = "no results for this call") {
  if (!is.character(token) || !exists(token, envir = .workerStore, inherits = FALSE)) {
    stop(sprintf("the worker has %s", what), call. = FALSE)
  }
  get(token, envir = .workerStore, inherits = FALSE)
}

.storeSet <- function(token, value) {
  assign(token, value, envir = .workerStore)
  invisible(token)
}

.storeDrop <- function(tokens) {
  tokens <- intersect(as.character(tokens), ls(.workerStore, all.names = TRUE))
  if (length(tokens)) rm(list = tokens, envir = .workerStore)
  invisible(length(tokens))
}

# Evaluates expr with the generator at the state `seed` (of any kind) and
# puts this process's own .Random.seed back on every way out (removes the
# one expr left if there was none), and with it its kind of generator.
.onSeed <- function(seed, expr) {
  restore <- .keepSeed()
  on.exit(restore())
  assign(".Random.seed", seed, envir = globalenv())
  expr
}

# Saves .Random.seed and returns a function that puts it back (and with it
# the RNG kind), or removes the one left if there was none.
.keepSeed <- function() {
  env <- globalenv()
  hadSeed <- exists(".Random.seed", envir = env, inherits = FALSE)
  if (hadSeed) oldSeed <- get(".Random.seed", envir = env, inherits = FALSE)
  function() {
    if (hadSeed) {
      assign(".Random.seed", oldSeed, envir = env)
    } else if (exists(".Random.seed", envir = env, inherits = FALSE)) {
      rm(".Random.seed", envir = env)
    }
  }
}
