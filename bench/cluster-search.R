# The searches on a cluster against serially, this library next to a
# baseline library (the package built from another checkout): hSearch(),
# kSearch() and getARL() at nRep = 100000 (d = 5 equally likely categories,
# k = 1, arl0 = 370; kSearch() on the grid k = 0.5, 1, 2 against the shift
# c(.1, .15, .2, .25, .3), getARL() at h = 9.6), serially and on 1, 2, 4
# and 8 socket workers. Prints for each library the seconds, the speed-up
# over its serial call and the efficiency against its 1-worker call
# (T1 / (n Tn)), then this library's times as ratios to the baseline's, and
# checks that every clustered result is identical for any number of
# workers and to the baseline's (the serial ones too). Making the clusters
# and loading the package on the workers are not timed; each time is the
# least of `reps` runs (default 1), all under one seed. The machine's load
# average is printed before and after: on a shared machine the figures are
# worth as much as its quiet.
#
#   git worktree add --detach /tmp/base main && make -C /tmp/base install
#   make install
#   Rscript --vanilla bench/cluster-search.R /tmp/base/.lib [nRep] [reps] [workers] [funs] [rounds]
#
# (workers: the largest number of workers, default 8, or a comma list of
# the numbers to run, such as "8," for 8 alone; funs: a comma list of the calls, default
# "hSearch,kSearch,getARL"; rounds: how many times each library runs, the
# two taking turns, default 1, each figure the least over all of them; the
# library under test is $PWD/.lib.) Each library runs in its own Rscript
# process. The issue's big job, serially against 8 workers, three rounds:
#   Rscript --vanilla bench/cluster-search.R /tmp/base/.lib 1000000 1 8, hSearch 3
args <- commandArgs(trailingOnly = TRUE)

if (length(args) >= 1L && args[1] == "--child") {
  # One library's figures: args are --child out nRep reps maxWorkers.
  library(dorvik)
  library(parallel)
  out <- args[2]
  nRep <- as.integer(args[3])
  reps <- as.integer(args[4])
  counts <- as.integer(strsplit(args[5], ",")[[1]])
  maxWorkers <- max(counts)
  funs <- strsplit(args[6], ",")[[1]]
  p0 <- rep(0.2, 5)
  p1 <- c(0.1, 0.15, 0.2, 0.25, 0.3)
  calls <- list(
    hSearch = function(cl) hSearch(k = 1, p0 = p0, arl0 = 370, nRep = nRep,
                                   cl = cl, progress = FALSE),
    kSearch = function(cl) suppressWarnings(
      kSearch(p0, p1, arl0 = 370, kValues = c(0.5, 1, 2), nRep = nRep,
              cl = cl, progress = FALSE)),
    getARL = function(cl) getARL(h = 9.6, k = 1, p0 = p0, nRep = nRep,
                                 cl = cl))
  timed <- function(f) {
    times <- numeric(reps)
    for (r in seq_len(reps)) {
      set.seed(1)
      times[r] <- system.time(value <- f())[["elapsed"]]
    }
    list(value = value, seconds = min(times))
  }
  calls <- calls[funs]
  workers <- if (length(counts) > 1L) as.integer(c(0, counts)) else
    as.integer(c(0, unique(c(2^(0:floor(log2(maxWorkers))), maxWorkers))))
  if (identical(Sys.getenv("BENCH_ONLY"), "1")) workers <- as.integer(c(0, counts))
  res <- list()
  for (n in workers) {
    cl <- NULL
    if (n > 0L) {
      cl <- makeCluster(n)
      invisible(clusterCall(cl, function(p) invisible(.libPaths(p)), .libPaths()))
      invisible(clusterEvalQ(cl, requireNamespace("dorvik")))
    }
    for (fun in names(calls)) {
      run <- timed(function() calls[[fun]](cl))
      res[[length(res) + 1L]] <- list(fun = fun, workers = n,
                                      seconds = run$seconds, value = run$value)
    }
    if (!is.null(cl)) stopCluster(cl)
  }
  saveRDS(res, out)
  quit(save = "no")
}

if (length(args) < 1L) {
  stop("usage: Rscript --vanilla bench/cluster-search.R <baseline library> [nRep] [reps] [workers]")
}
baseLib <- normalizePath(args[1])
nRep <- if (length(args) >= 2L) args[2] else "100000"
reps <- if (length(args) >= 3L) args[3] else "1"
maxWorkers <- if (length(args) >= 4L) args[4] else "8"
funs <- if (length(args) >= 5L) args[5] else "hSearch,kSearch,getARL"
rounds <- if (length(args) >= 6L) as.integer(args[6]) else 1L
# A single number is the largest of 1, 2, 4, ... workers; "n," only n.
only <- grepl(",", maxWorkers)
maxWorkers <- sub(",$", "", maxWorkers)
thisLib <- normalizePath(file.path(getwd(), ".lib"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))

load <- function() if (file.exists("/proc/loadavg")) readLines("/proc/loadavg") else "?"
cat(sprintf("nRep = %s, reps = %s, %s %s workers, %s, %d round(s), %d cores\n", nRep, reps,
            if (only) "on" else "up to", maxWorkers, funs, rounds, parallel::detectCores()))
cat("baseline library:", baseLib, "\nthis library:    ", thisLib, "\n")
cat("load average before:", load(), "\n\n")

figures <- function(lib) {
  out <- tempfile(fileext = ".rds")
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c("--vanilla", shQuote(script), "--child", shQuote(out),
                      nRep, reps, maxWorkers, funs),
                    env = c(paste0("R_LIBS=", shQuote(lib)),
                            if (only) "BENCH_ONLY=1"))
  if (status != 0L) stop("the run with library ", lib, " failed")
  readRDS(out)
}
# The least time of every call over the rounds, the libraries taking turns.
least <- function(runs) {
  res <- runs[[1L]]
  for (r in runs[-1L]) for (i in seq_along(res)) {
    res[[i]]$seconds <- min(res[[i]]$seconds, r[[i]]$seconds)
  }
  res
}
baseRuns <- thisRuns <- list()
for (r in seq_len(rounds)) {
  baseRuns[[r]] <- figures(baseLib)
  thisRuns[[r]] <- figures(thisLib)
}
base <- least(baseRuns)
this <- least(thisRuns)
cat("load average after: ", load(), "\n\n")

table <- function(res) {
  data.frame(fun = vapply(res, `[[`, "", "fun"),
             workers = vapply(res, `[[`, 0L, "workers"),
             seconds = vapply(res, `[[`, 0, "seconds"))
}
tb <- table(base)
tt <- table(this)
show <- function(tab, label) {
  cat(label, "\n")
  cat(sprintf("%-8s %8s %9s %9s %12s\n", "", "workers", "seconds", "speed-up",
              "eff. vs 1"))
  for (fun in unique(tab$fun)) {
    t <- tab[tab$fun == fun, ]
    serial <- t$seconds[t$workers == 0L]
    one <- t$seconds[t$workers == 1L]
    for (i in seq_len(nrow(t))) {
      n <- t$workers[i]
      cat(sprintf("%-8s %8s %9.2f %9.2f %12s\n", if (i == 1L) fun else "",
                  if (n == 0L) "serial" else n, t$seconds[i],
                  serial / t$seconds[i],
                  if (n == 0L || length(one) == 0L) "-" else
                    sprintf("%.2f", one / (n * t$seconds[i]))))
    }
  }
  cat("\n")
}
show(tb, "baseline")
show(tt, "this library")

cat("this library against the baseline (time ratio base / this)\n")
cat(sprintf("%-8s %8s %9s %9s %9s\n", "", "workers", "base", "this", "ratio"))
for (i in seq_len(nrow(tt))) {
  cat(sprintf("%-8s %8s %9.2f %9.2f %9.2f\n", tt$fun[i],
              if (tt$workers[i] == 0L) "serial" else tt$workers[i],
              tb$seconds[i], tt$seconds[i], tb$seconds[i] / tt$seconds[i]))
}

# Results: identical to the baseline's, and the clustered ones identical
# for any number of workers.
same <- mapply(function(a, b) identical(a$value, b$value), base, this)
cat("\nidentical to the baseline:", if (all(same)) "all" else
    paste(tt$fun[!same], tt$workers[!same], collapse = "; "), "\n")
for (fun in unique(tt$fun)) {
  v <- lapply(this[tt$fun == fun & tt$workers > 0L], `[[`, "value")
  cat(sprintf("%s: identical for 1 to %s workers: %s\n", fun, maxWorkers,
              all(vapply(v, identical, NA, v[[1L]]))))
}
