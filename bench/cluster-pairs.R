# A clustered search timed in pairs of processes, a baseline library's and
# this one's taking turns, for changes that bench/cluster-search.R cannot
# tell from a shared machine's drift: each process makes one cluster of
# `workers` socket workers, runs the call once untimed and then `calls`
# times under one seed, and prints the least and the median of its times;
# the pairs alternate which library goes first. Printed: every pair, then
# per library the median over the pairs of each figure, and the ratios
# base / this (above 1: this library is faster). The call is hSearch(k = 1,
# p0 = rep(.2, 5), arl0 = 370, nRep) or kSearch() of bench/cluster-search.R.
#
#   make install   (and a baseline built elsewhere, see bench/cluster-search.R)
#   Rscript --vanilla bench/cluster-pairs.R <baseline library> [hSearch|kSearch] [pairs] [workers] [nRep]
#
# (defaults hSearch, 6 pairs, 8 workers, nRep = 100000; 12 calls a process
# for hSearch, 4 for kSearch).
args <- commandArgs(trailingOnly = TRUE)

if (length(args) >= 1L && args[1] == "--child") {
  # One process: args are --child fun workers nRep calls.
  library(dorvik)
  library(parallel)
  fun <- args[2]
  nRep <- as.integer(args[4])
  calls <- as.integer(args[5])
  cl <- makeCluster(as.integer(args[3]))
  invisible(clusterCall(cl, function(p) invisible(.libPaths(p)), .libPaths()))
  invisible(clusterEvalQ(cl, requireNamespace("dorvik")))
  p0 <- rep(0.2, 5)
  f <- if (fun == "kSearch") {
    function() suppressWarnings(kSearch(p0, c(0.1, 0.15, 0.2, 0.25, 0.3), arl0 = 370,
                                        kValues = c(0.5, 1, 2), nRep = nRep, cl = cl,
                                        progress = FALSE))
  } else {
    function() hSearch(k = 1, p0 = p0, arl0 = 370, nRep = nRep, cl = cl, progress = FALSE)
  }
  set.seed(1)
  invisible(f())
  times <- vapply(seq_len(calls), function(i) {
    set.seed(1)
    system.time(f())[["elapsed"]]
  }, 0)
  stopCluster(cl)
  cat(min(times), stats::median(times), "\n")
  quit(save = "no")
}

if (length(args) < 1L) {
  stop("usage: Rscript --vanilla bench/cluster-pairs.R <baseline library> [hSearch|kSearch] [pairs] [workers] [nRep]")
}
baseLib <- normalizePath(args[1])
fun <- if (length(args) >= 2L) match.arg(args[2], c("hSearch", "kSearch")) else "hSearch"
pairs <- if (length(args) >= 3L) as.integer(args[3]) else 6L
workers <- if (length(args) >= 4L) args[4] else "8"
nRep <- if (length(args) >= 5L) args[5] else "100000"
calls <- if (fun == "kSearch") "4" else "12"
thisLib <- normalizePath(file.path(getwd(), ".lib"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))

run <- function(lib) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("--vanilla", shQuote(script), "--child", fun, workers, nRep, calls),
                 env = paste0("R_LIBS=", shQuote(lib)), stdout = TRUE)
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
}
cat(sprintf("%s, nRep = %s, %s workers, %d pairs of processes, %s calls each\n",
            fun, nRep, workers, pairs, calls))
cat("baseline library:", baseLib, "\nthis library:    ", thisLib, "\n")
cat("load average before:", readLines("/proc/loadavg"), "\n\n")
cat(sprintf("%4s %10s %10s %10s %10s\n", "pair", "base min", "base med", "this min", "this med"))
res <- matrix(NA_real_, pairs, 4L)
for (i in seq_len(pairs)) {
  # Turn about, so that neither library always runs first.
  if (i %% 2L == 1L) {
    b <- run(baseLib)
    t <- run(thisLib)
  } else {
    t <- run(thisLib)
    b <- run(baseLib)
  }
  res[i, ] <- c(b, t)
  cat(sprintf("%4d %10.3f %10.3f %10.3f %10.3f\n", i, b[1], b[2], t[1], t[2]))
}
cat("load average after: ", readLines("/proc/loadavg"), "\n\n")
m <- apply(res, 2L, stats::median)
cat(sprintf("median over the pairs: least %.3f s (base) and %.3f s (this), ratio %.3f;\n",
            m[1], m[3], m[1] / m[3]))
cat(sprintf("                       median %.3f s (base) and %.3f s (this), ratio %.3f\n",
            m[2], m[4], m[2] / m[4]))
cat(sprintf("pairs where this library's median is lower: %d of %d\n",
            sum(res[, 4] < res[, 2]), pairs))
