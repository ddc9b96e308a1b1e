# Wall time of one large clustered estimate against the serial one: d = 5
# equally likely categories, k = 1, h = 9.75 (in-control ARL about 400, found
# by trying values), nRep = 200000 by default. Prints the time serially and
# with 1, 2, 4, 8, ... workers up to the machine's cores, the speed-up over
# the serial call, the parallel efficiency (speed-up / workers) and the
# efficiency against one worker.
#
# The serial call draws from the session's Mersenne-Twister, the chunks from
# L'Ecuyer-CMRG streams, whose draws cost more in this library: the row
# "serial LE" is the serial call on that generator, and the efficiency
# against one worker leaves the generator's cost out. Making the cluster and
# loading the package on its workers are not timed; each time is the least
# of `reps` runs (default 3), all under the same seed.
#
#   make install
#   R_LIBS=$PWD/.lib Rscript --vanilla bench/cluster.R [nRep] [maxWorkers] [reps]
library(dorvik)
library(parallel)

args <- commandArgs(trailingOnly = TRUE)
nRep <- if (length(args) >= 1L) as.integer(args[1]) else 200000L
cores <- detectCores()
maxWorkers <- if (length(args) >= 2L) as.integer(args[2]) else cores
reps <- if (length(args) >= 3L) as.integer(args[3]) else 3L
workerCounts <- unique(c(2^(0:floor(log2(maxWorkers))), maxWorkers))
tOne <- NA_real_

h <- 9.75
k <- 1
d <- 5L
p0 <- rep(1 / d, d)
chunkSize <- formals(dorvik:::.arlCluster)$chunkSize

# The least elapsed time of `reps` runs of f() under one seed, and f's value.
timed <- function(f) {
  times <- numeric(reps)
  for (r in seq_len(reps)) {
    set.seed(1)
    times[r] <- system.time(value <- f())[["elapsed"]]
  }
  list(value = value, seconds = min(times))
}

serial <- function() {
  .C("getARL", h = h, k = k, p0 = p0, p1 = p0, nRep = nRep, ARL = 0,
     nCat = d, tau = 0L, SE = NA_real_, runLengths = double(nRep),
     NAOK = TRUE, PACKAGE = "dorvik")
}

cat(sprintf(paste0("d = %d, k = %g, h = %g, nRep = %d, chunk size %d ",
                   "(%d chunks), %d cores\n\n"),
            d, k, h, nRep, chunkSize, ceiling(nRep / chunkSize), cores))
if (file.exists("/proc/loadavg")) {
  cat("load average before:", readLines("/proc/loadavg"), "\n\n")
}
cat(sprintf("%-10s %9s %9s %9s %10s %8s %11s\n",
            "workers", "ARL", "SE", "seconds", "speed-up", "effic.",
            "vs 1 worker"))

run <- timed(serial)
res <- run$value
tSerial <- run$seconds
cat(sprintf("%-10s %9.2f %9.3f %9.2f %10s %8s %11s\n",
            "serial", res$ARL, res$SE, tSerial, "1.00", "-", "-"))

# The serial call again on L'Ecuyer-CMRG, the chunks' generator: what one
# worker costs without any cluster.
oldKind <- RNGkind()
RNGkind("L'Ecuyer-CMRG")
run <- timed(serial)
RNGkind(oldKind[1], oldKind[2], oldKind[3])
cat(sprintf("%-10s %9.2f %9.3f %9.2f %10.2f %8s %11s\n",
            "serial LE", run$value$ARL, run$value$SE, run$seconds,
            tSerial / run$seconds, "-", "-"))

for (n in workerCounts) {
  cl <- makeCluster(n)
  clusterCall(cl, function(p) invisible(.libPaths(p)), .libPaths())
  clusterEvalQ(cl, invisible(requireNamespace("dorvik")))
  run <- timed(function() dorvik:::.arlCluster(cl, h, k, p0, p0, nRep, 0L))
  res <- run$value
  t <- run$seconds
  stopCluster(cl)
  if (n == 1L) tOne <- t
  cat(sprintf("%-10d %9.2f %9.3f %9.2f %10.2f %8.2f %11.2f\n",
              n, res$ARL, res$SE, t, tSerial / t, tSerial / t / n,
              tOne / t / n))
}
