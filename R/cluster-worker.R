# The function a cluster worker runs for one chunk of a clustered estimate.
#
# It is shipped to the workers with the base environment as its environment
# (see .workerFunction): a function whose environment is the dorvik namespace
# would be serialised with a reference to that namespace, and a worker without
# the package would fail to unserialise it with an obscure message. Instead
# the function loads the package itself and says which host lacks it.
#
# The chunk draws from its own L'Ecuyer-CMRG state, assigned to the worker's
# .Random.seed; the worker's previous .Random.seed (and with it its RNG kind)
# is put back afterwards, or removed if there was none. An error or an
# interrupt on the worker comes back to the caller as an error naming the
# host; an interrupt would otherwise leave the caller waiting for a result.
.chunkWorker <- function(chunk, h, k, p0, p1, tau) {
  where <- sprintf("worker host '%s' (process %d)",
                   Sys.info()[["nodename"]], Sys.getpid())
  if (!requireNamespace("dorvik", quietly = TRUE)) {
    stop(sprintf(paste0(
      "package 'dorvik' is not installed on %s: install it on every host ",
      "that runs cluster workers (library paths there: %s)"),
      where, paste(.libPaths(), collapse = ", ")), call. = FALSE)
  }

  env <- globalenv()
  hadSeed <- exists(".Random.seed", envir = env, inherits = FALSE)
  if (hadSeed) oldSeed <- get(".Random.seed", envir = env, inherits = FALSE)
  on.exit(if (hadSeed) {
    assign(".Random.seed", oldSeed, envir = env)
  } else if (exists(".Random.seed", envir = env, inherits = FALSE)) {
    rm(".Random.seed", envir = env)
  })
  assign(".Random.seed", chunk$seed, envir = env)

  n <- chunk$size
  res <- tryCatch(
    .C("getARL",
       h = h, k = k, p0 = p0, p1 = p1, nRep = n,
       ARL = 0, nCat = length(p0), tau = tau, SE = NA_real_,
       runLengths = rep(NA_real_, n),
       NAOK = TRUE, PACKAGE = "dorvik"),
    error = function(e) {
      stop(sprintf("on %s: %s", where, conditionMessage(e)), call. = FALSE)
    },
    interrupt = function(e) {
      stop(sprintf("the chunk was interrupted on %s", where), call. = FALSE)
    })
  # SE stays the NA sentinel exactly when the library gave up.
  list(runLengths = res$runLengths, gaveUp = identical(res$SE, NA_real_))
}

# .chunkWorker detached from the dorvik namespace, ready to be serialised.
.workerFunction <- function() {
  f <- .chunkWorker
  environment(f) <- baseenv()
  f
}
