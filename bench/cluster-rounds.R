# Where the time of a clustered search goes: hSearch() and kSearch() at
# nRep = 100000 (the cases of bench/cluster-search.R) on 1 worker and on n
# workers, each call split into its rounds (one call sent to every worker
# and every reply read) and the session's work between them. For every
# round the workers' own compute is timed on the workers. Printed per call
# (means over reps, all under one seed):
# - elapsed: the call's seconds;
# - rounds: their number and their summed seconds in the session;
# - critical path: the sum over rounds of the slowest worker's compute,
#   the least a call with these rounds can take; mean worker: the same
#   with each round's mean worker;
# - overhead in rounds: round seconds beyond the slowest worker (sending,
#   waiting, reading and unpacking replies);
# - session between rounds, and after the last one (the result built);
# - efficiency against 1 worker, T1 / (n Tn), as measured, and two
#   ceilings, each with the same part of both calls: their rounds alone
#   (no session work between or after them), and their critical paths
#   alone (nothing but the slowest worker's compute).
# The package's round and worker functions are wrapped in the namespace
# for the timing, which adds a few microseconds per round.
#
#   make install
#   R_LIBS=.lib Rscript --vanilla bench/cluster-rounds.R [workers [reps]]
#                                        (defaults 8, 5)
library(dorvik)
library(parallel)
args <- as.integer(commandArgs(trailingOnly = TRUE))
nWorkers <- if (length(args) >= 1L) args[1L] else 8L
reps <- if (length(args) >= 2L) args[2L] else 5L
ns <- asNamespace("dorvik")
p0 <- rep(0.2, 5)
p1 <- c(0.1, 0.15, 0.2, 0.25, 0.3)
calls <- list(
  hSearch = function(cl) hSearch(k = 1, p0 = p0, arl0 = 370, nRep = 1e5,
                                 cl = cl, progress = FALSE),
  kSearch = function(cl) suppressWarnings(
    kSearch(p0, p1, arl0 = 370, kValues = c(0.5, 1, 2), nRep = 1e5, cl = cl,
            progress = FALSE)))

# The session's rounds: start and end of each.
rounds <- new.env()
rounds$t <- matrix(numeric(0L), 0L, 2L)
round <- get(".clusterRound", ns)
timedRound <- function(cl, fun, perNode = NULL, extra = list()) {
  t0 <- proc.time()[["elapsed"]]
  on.exit(rounds$t <- rbind(rounds$t, c(t0, proc.time()[["elapsed"]])))
  round(cl, fun, perNode, extra)
}
unlockBinding(".clusterRound", ns)
assign(".clusterRound", timedRound, envir = ns)

# The workers' compute per call, in the order of their calls.
timeWorkers <- function(cl) {
  clusterCall(cl, function() {
    ns <- asNamespace("dorvik")
    assign(".benchTimes", numeric(0L), envir = globalenv())
    for (op in c(".workerRunsSetup", ".workerRunsContinue", ".workerRunsEvents",
                 ".workerRunsSums", ".workerRunsRecords", ".workerRunsPaths")) {
      f <- get(op, envir = ns)
      if (!is.null(attr(f, "benchOriginal"))) f <- attr(f, "benchOriginal")
      g <- local({
        original <- f
        function(...) {
          t0 <- proc.time()[["elapsed"]]
          on.exit(assign(".benchTimes", c(get(".benchTimes", envir = globalenv()),
                                          proc.time()[["elapsed"]] - t0),
                         envir = globalenv()))
          original(...)
        }
      })
      attr(g, "benchOriginal") <- f
      unlockBinding(op, ns)
      assign(op, g, envir = ns)
    }
    invisible()
  })
}

budget <- function(fun, cl) {
  calls[[fun]](cl)                      # warm-up
  rounds$t <- matrix(numeric(0L), 0L, 2L)
  invisible(clusterCall(cl, function() assign(".benchTimes", numeric(0L), envir = globalenv())))
  spans <- numeric(reps)
  gaps <- ends <- numeric(reps)
  for (r in seq_len(reps)) {
    set.seed(1)
    start <- nrow(rounds$t)
    t0 <- proc.time()[["elapsed"]]
    calls[[fun]](cl)
    t1 <- proc.time()[["elapsed"]]
    spans[r] <- t1 - t0
    own <- rounds$t[seq.int(start + 1L, nrow(rounds$t)), , drop = FALSE]
    gaps[r] <- sum(own[, 1L] - c(t0, own[-nrow(own), 2L]))
    ends[r] <- t1 - own[nrow(own), 2L]
  }
  work <- do.call(cbind, clusterCall(cl, function() get(".benchTimes", envir = globalenv())))
  roundSecs <- rounds$t[, 2L] - rounds$t[, 1L]
  list(elapsed = mean(spans), rounds = nrow(rounds$t) / reps,
       roundSecs = sum(roundSecs) / reps,
       critical = sum(apply(work, 1L, max)) / reps,
       meanWorker = sum(rowMeans(work)) / reps,
       between = mean(gaps), after = mean(ends))
}

cat(sprintf("%d workers, reps = %d, %d cores, load average %s\n\n", nWorkers,
            reps, detectCores(), if (file.exists("/proc/loadavg")) readLines("/proc/loadavg") else "?"))
res <- list()
for (n in unique(c(1L, nWorkers))) {
  cl <- makeCluster(n)
  invisible(clusterCall(cl, function(p) invisible(.libPaths(p)), .libPaths()))
  invisible(clusterEvalQ(cl, requireNamespace("dorvik")))
  timeWorkers(cl)
  for (fun in names(calls)) res[[paste(fun, n)]] <- budget(fun, cl)
  stopCluster(cl)
}

ms <- function(x) sprintf("%8.1f", 1000 * x)
for (fun in names(calls)) {
  one <- res[[paste(fun, 1L)]]
  cat(sprintf("%s (milliseconds per call)\n", fun))
  cat(sprintf("  %-34s %8s %8s\n", "", "1", nWorkers))
  row <- function(label, f) {
    cat(sprintf("  %-34s %s %s\n", label, f(one), f(res[[paste(fun, nWorkers)]])))
  }
  row("elapsed", function(b) ms(b$elapsed))
  row("rounds (number)", function(b) sprintf("%8.0f", b$rounds))
  row("rounds (time in session)", function(b) ms(b$roundSecs))
  row("critical path (slowest worker)", function(b) ms(b$critical))
  row("mean worker", function(b) ms(b$meanWorker))
  row("overhead in rounds", function(b) ms(b$roundSecs - b$critical))
  row("session between rounds", function(b) ms(b$between))
  row("session after the last round", function(b) ms(b$after))
  many <- res[[paste(fun, nWorkers)]]
  eff <- function(part) one[[part]] / (nWorkers * many[[part]])
  cat(sprintf(paste0("  efficiency vs 1 worker: %.2f measured; ceilings %.2f ",
                     "(rounds alone), %.2f (critical paths alone)\n\n"),
              eff("elapsed"), eff("roundSecs"), eff("critical")))
}
