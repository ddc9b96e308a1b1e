# Whether the connections of a cluster still need TCP_NODELAY, and from
# whom: clustered calls on socket workers of this machine whose connections
# send (1) as R leaves them (Nagle's algorithm on), (2) with R's own socket
# option "no-delay" at both ends (options(socketOptions = "no-delay") in
# the session and on the workers, as dorvikCluster() makes them), and
# (3) with the package setting TCP_NODELAY on the connections of a cluster
# it did not make (dorvik.noDelay = TRUE: the descriptors of the session
# and of its workers searched for them). Each call is timed reps times in
# each setting, the settings taking turns, and the least time shown; the
# results of all settings must be identical.
#
#   make install
#   R_LIBS=$PWD/.lib Rscript --vanilla bench/cluster-transport.R [workers [nRep [reps]]]
#                                                    (defaults 8, 1e5, 3)
library(dorvik)
library(parallel)
args <- commandArgs(trailingOnly = TRUE)
nWorkers <- if (length(args) >= 1L) as.integer(args[1L]) else 8L
nRep <- if (length(args) >= 2L) as.numeric(args[2L]) else 1e5
reps <- if (length(args) >= 3L) as.integer(args[3L]) else 3L
p0 <- rep(0.2, 5)
p1 <- c(0.1, 0.15, 0.2, 0.25, 0.3)
calls <- list(
  hSearch = function(cl) hSearch(1, p0, arl0 = 370, nRep = nRep, cl = cl, progress = FALSE),
  getARL = function(cl) getARL(9.6, 1, p0, nRep = nRep, cl = cl),
  delayProfile = function(cl) delayProfile(9, 1, p0, p1, tau = c(0, 50, 200), nRep = nRep,
                                           cl = cl))
paths <- function(cl) invisible(clusterCall(cl, function(p) .libPaths(p), .libPaths()))
settings <- list(
  "as R leaves them" = function() {
    options(dorvik.noDelay = FALSE)
    makeCluster(nWorkers)
  },
  "R's no-delay at both ends" = function() {
    options(dorvik.noDelay = FALSE)
    dorvikCluster(nWorkers)
  },
  "set by the package" = function() {
    options(dorvik.noDelay = TRUE)
    makeCluster(nWorkers)
  })
cat(sprintf("%d workers, nRep = %g, reps = %d, %d cores, load average %s\n\n", nWorkers,
            nRep, reps, detectCores(), paste(readLines("/proc/loadavg"), collapse = "")))
times <- array(NA_real_, c(length(settings), length(calls), reps),
               list(names(settings), names(calls), NULL))
values <- list()
for (r in seq_len(reps)) {
  for (s in names(settings)) {
    cl <- settings[[s]]()
    paths(cl)
    invisible(clusterEvalQ(cl, requireNamespace("dorvik")))
    for (f in names(calls)) {
      set.seed(1)
      times[s, f, r] <- system.time(v <- calls[[f]](cl))[["elapsed"]]
      if (r == 1L) values[[paste(s, f)]] <- v
    }
    stopCluster(cl)
  }
}
options(dorvik.noDelay = NULL)
best <- apply(times, c(1L, 2L), min)
cat("least seconds per call\n")
print(round(best, 2))
cat("\nagainst the package's own setting (time / time set by the package)\n")
print(round(sweep(best, 2L, best["set by the package", ], `/`), 2))
same <- vapply(names(calls), function(f) {
  v <- values[paste(names(settings), f)]
  all(vapply(v, identical, NA, v[[1L]]))
}, NA)
cat("\nidentical in every setting:", paste(names(same), same, collapse = ", "), "\n")
