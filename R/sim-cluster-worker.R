# What the cluster workers run for a clustered estimate.
#
# Only .workerStub travels to the workers, with the base environment as its
# environment (see .workerFunction): a function whose environment is the
# dorvik namespace would be serialised with a reference to that namespace,
# and a worker without the package would fail to unserialise it with an
# obscure message. The stub loads the package itself, says which host lacks
# it or has another version, and then calls one of the .worker* functions
# below from the worker's own dorvik namespace.
#
# A clustered estimate takes three rounds on the workers: .workerSetup keeps
# the chart parameters, .workerChunk runs one chunk and keeps its run lengths
# on the worker, and .workerCollect hands over all kept run lengths at once.
# The per-chunk replies stay small: a socket reply longer than its 4 KB send
# buffer goes out in two writes, and the second one waits for the delayed
# acknowledgement of the first (about 40 ms on Linux), which would cost more
# than a whole chunk of a short run length.

.workerStub <- function(..., .version, .op) {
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
  get(.op, envir = asNamespace("dorvik"), inherits = FALSE)(..., where = where)
}

# .workerStub detached from the dorvik namespace, ready to be serialised.
.workerFunction <- function() {
  f <- .workerStub
  environment(f) <- baseenv()
  f
}

# What a worker keeps between the rounds of one clustered estimate, under
# the estimate's token: the parameters and the run lengths of its chunks.
.workerStore <- new.env(parent = emptyenv())

# Round 1: keep the parameters. A worker serves one estimate at a time, so
# anything left from an estimate that was stopped half-way is dropped.
.workerSetup <- function(token, h, k, p0, p1, tau, where, size = 1L,
                         maxRL = .runCap) {
  rm(list = ls(.workerStore, all.names = TRUE), envir = .workerStore)
  assign(token, list(h = h, k = k, p0 = p0, p1 = p1, tau = tau, size = size,
                     maxRL = maxRL, runs = list()), envir = .workerStore)
  token
}

# Round 2: one chunk, one serial estimate (.arlSerial) on
# the chunk's own L'Ecuyer-CMRG state, assigned to the worker's .Random.seed.
# The worker's previous .Random.seed (and with it its RNG kind) is put back
# afterwards, or removed if there was none. An error or an interrupt comes
# back as an error naming the host; an interrupt would otherwise be swallowed
# by the worker loop and leave the caller waiting for a result.
.workerChunk <- function(chunk, token, where) {
  if (!exists(token, envir = .workerStore, inherits = FALSE)) {
    stop(sprintf("%s has no parameters for this estimate", where),
         call. = FALSE)
  }
  par <- get(token, envir = .workerStore, inherits = FALSE)

  restore <- .keepSeed()
  on.exit(restore())
  assign(".Random.seed", chunk$seed, envir = globalenv())

  n <- chunk$size
  res <- tryCatch(
    .arlSerial(par$h, par$k, par$p0, par$p1, n, par$tau, par$size, par$maxRL),
    error = function(e) {
      stop(sprintf("on %s: %s", where, conditionMessage(e)), call. = FALSE)
    },
    interrupt = function(e) {
      stop(sprintf("the chunk was interrupted on %s", where), call. = FALSE)
    })

  par$runs[[as.character(chunk$index)]] <- res$runLengths
  assign(token, par, envir = .workerStore)
  list(token = token, index = chunk$index, gaveUp = res$gaveUp)
}

# Saves the worker's .Random.seed and returns a function that puts it back
# (and with it the worker's RNG kind), or removes the one a chunk left if
# the worker had none.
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

# Round 3: the run lengths of this worker's chunks, named by chunk index;
# the worker then forgets the estimate. Every reply carries the token, so
# the caller can tell it from a reply owed to an earlier, interrupted call.
.workerCollect <- function(token, where) {
  if (!exists(token, envir = .workerStore, inherits = FALSE)) {
    stop(sprintf("%s has no results for this estimate", where),
         call. = FALSE)
  }
  runs <- get(token, envir = .workerStore, inherits = FALSE)$runs
  rm(list = token, envir = .workerStore)
  list(token = token, runs = runs)
}

# TCP_NODELAY on this worker's connection to the session at port (see
# .quickReplies).
.workerQuick <- function(port, token, where) {
  .Call(C_dorvik_socket_no_delay$address, as.integer(port), FALSE)
  list(token = token)
}
