# getARL() and arlProfile() on the engine's run sets next to a baseline
# build of the package (one whose getARL() called the .C entry point, such
# as main before the change), in one run: the time of each call, as the
# median over rounds in which the two builds run in turn (which one first
# alternates), each case in an R process of its own, and whether both give
# the same results to the bit under the same seed (ARL, SE, every run
# length, the generator state after). The searches (hSearch(), kSearch() at their defaults) are timed
# alongside: their code paths did not change, so they show the noise of
# the machine.
#   R_LIBS=.lib Rscript bench/engine.R BASELIB [rounds]
# BASELIB: a library holding the baseline build (e.g. the .lib of a
# checkout of main after `make install`); rounds defaults to 5.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("give the library of the baseline build")
baseLib <- normalizePath(args[1L])
rounds <- if (length(args) >= 2L) as.integer(args[2L]) else 5L
calls <- 3L    # timed calls per process, after the first
thisLib <- normalizePath(strsplit(Sys.getenv("R_LIBS"), .Platform$path.sep)[[1L]][1L])

# What each process runs: the case `which` (or, for NULL, nothing but the
# list of names), its times and a digest of its result, saved to `out`.
child <- quote({
  suppressPackageStartupMessages(library(dorvik))
  p5 <- rep(0.2, 5)
  p20 <- rep(0.05, 20)
  s5 <- c(0.3, 0.175, 0.175, 0.175, 0.175)
  cases <- list(
    "getARL d=5 in control (ARL 400), nRep 1e4" =
      function() getARL(9.8, 1, p5, nRep = 10000),
    "getARL d=20 in control (ARL 400), nRep 5000" =
      function() getARL(26.1, 4, p20, nRep = 5000),
    "getARL d=5 shift, nRep 1e4" =
      function() getARL(9.8, 1, p5, s5, nRep = 10000),
    "getARL d=5 shift, tau = 25, nRep 1e4" =
      function() getARL(9.8, 1, p5, s5, nRep = 10000, tau = 25),
    "getARL d=5 h=7.5, nRep 1e5" =
      function() getARL(7.5, 1, p5, nRep = 100000),
    "getARL d=5 in control, nRep 100" =
      function() getARL(9.8, 1, p5, nRep = 100),
    "getARL most runs discarded, nRep 1000" =
      function() getARL(0.5, 1, c(0.75, 0.25), nRep = 1000, tau = 20),
    "arlProfile d=5, 4 shifts, nRep 1e4" =
      function() arlProfile(9.8, 1, p5, lapply(c(0, 0.05, 0.1, 0.2), function(d)
        c(0.2 + d, rep(0.2 - d / 4, 4))), nRep = 10000),
    "hSearch d=5 arl0 370, nRep 1e4" =
      function() hSearch(1, p5, arl0 = 370, nRep = 10000, progress = FALSE),
    "kSearch d=5 arl0 200, nRep 2000" =
      function() kSearch(p5, s5, arl0 = 200, nRep = 2000, progress = FALSE))
  digest <- function(x) {
    if (inherits(x, "dorvikARL")) return(list(x$ARL, x$SE, x$runLengths))
    if (inherits(x, "dorvikProfile")) return(list(x$ARL, x$SE))
    if (inherits(x, "dorvikHSearch")) return(list(x$h, x$arl0, x$SE))
    list(x$k, x$h, x$arl1)
  }
  if (is.null(which)) {
    saveRDS(names(cases), out)
  } else {
    # The first call (memory first touched), then `calls` more.
    t <- vapply(seq_len(1L + calls), function(i) {
      set.seed(2027)
      tm <- system.time(x <<- suppressWarnings(cases[[which]]()), gcFirst = TRUE)
      c(tm[["elapsed"]], tm[["user.self"]] + tm[["sys.self"]])
    }, c(0, 0))
    # The process's peak resident memory (Linux), in MB.
    status <- if (file.exists("/proc/self/status")) readLines("/proc/self/status") else ""
    hwm <- grep("^VmHWM:", status, value = TRUE)
    peak <- if (length(hwm)) as.numeric(gsub("[^0-9]", "", hwm)) / 1024 else NA_real_
    saveRDS(list(first = t[1L, 1L], time = median(t[1L, -1L]),
                 cpu = median(t[2L, -1L]), peak = peak, digest = digest(x),
                 seed = .Random.seed), out)
  }
})

# One case (its name; NULL: the names of all) in a new process on lib.
runIn <- function(lib, which = NULL) {
  out <- tempfile(fileext = ".rds")
  script <- tempfile(fileext = ".R")
  writeLines(c(sprintf("out <- %s", deparse(out)), sprintf("calls <- %dL", calls),
               sprintf("which <- %s", deparse(which)), deparse(child)), script)
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    env = sprintf("R_LIBS=%s", lib))
  if (status != 0) stop("the benchmark process failed for ", lib)
  readRDS(out)
}

cat(sprintf("baseline: %s\nthis build: %s\n%d rounds, load average %s\n\n",
            baseLib, thisLib, rounds,
            paste(readLines("/proc/loadavg", warn = FALSE), collapse = "")))
caseNames <- runIn(thisLib)
base <- now <- list()
for (r in seq_len(rounds)) {
  for (name in caseNames) {
    # Every case in a fresh process, so that none inherits another's memory;
    # which build runs first alternates, so that neither gains from the order.
    if (r %% 2L == 1L) {
      base[[name]][[r]] <- runIn(baseLib, name); now[[name]][[r]] <- runIn(thisLib, name)
    } else {
      now[[name]][[r]] <- runIn(thisLib, name); base[[name]][[r]] <- runIn(baseLib, name)
    }
  }
}
med <- function(runs, what) median(vapply(runs, `[[`, 0, what))
cat(sprintf("%-42s %8s %8s %6s | %8s %8s %6s | %6s | %6s %6s  %s\n", "case", "base", "now",
            "ratio", "base cpu", "now cpu", "ratio", "first", "MB base", "now",
            "same result"))
for (name in caseNames) {
  b <- med(base[[name]], "time"); n <- med(now[[name]], "time")
  bc <- med(base[[name]], "cpu"); nc <- med(now[[name]], "cpu")
  f <- med(now[[name]], "first") / med(base[[name]], "first")
  same <- identical(base[[name]][[1L]][c("digest", "seed")],
                    now[[name]][[1L]][c("digest", "seed")])
  cat(sprintf("%-42s %8.4f %8.4f %6.3f | %8.4f %8.4f %6.3f | %6.3f | %6.0f %6.0f  %s\n", name,
              b, n, n / b, bc, nc, nc / bc, f, med(base[[name]], "peak"),
              med(now[[name]], "peak"), if (same) "identical" else "DIFFERENT"))
}
cat(paste0("\nseconds per call: the median elapsed and CPU time of the calls after the\n",
           "first in each process, over the rounds; ratio: this build over the baseline\n",
           "(below 1: faster); first: the same ratio for the first call of a process;\n",
           "MB: the peak resident memory of the process\n"))

# The same getARL() cases in this process: the serial estimate on the
# engine against one call of the .C entry point (what the baseline's
# getARL() made), the two alternating call by call under the same seeds,
# so that both meet the same state of the machine; the ratio of their
# summed CPU times and the quartiles of the paired ratios.
suppressPackageStartupMessages(library(dorvik, lib.loc = thisLib))
serial <- get(".arlSerial", asNamespace("dorvik"))
p5 <- rep(0.2, 5)
s5 <- c(0.3, 0.175, 0.175, 0.175, 0.175)
paired <- list(
  "d=5 in control (ARL 400), nRep 1e4" = list(9.8, 1, p5, p5, 10000L, 0L),
  "d=20 in control (ARL 400), nRep 5000" = list(26.1, 4, rep(0.05, 20), rep(0.05, 20), 5000L, 0L),
  "d=5 shift, nRep 1e4" = list(9.8, 1, p5, s5, 10000L, 0L),
  "d=5 shift, tau = 25, nRep 1e4" = list(9.8, 1, p5, s5, 10000L, 25L),
  "most runs discarded, nRep 1000" = list(0.5, 1, c(0.75, 0.25), c(0.75, 0.25), 1000L, 20L))
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = FALSE)
  t[["user.self"]] + t[["sys.self"]]
}
cat(sprintf("\nIn this process, %d paired calls per case: CPU seconds per call\n", 4L * rounds))
cat(sprintf("%-40s %9s %9s %7s  %s\n", "case", "entry", "engine", "ratio",
            "paired ratios (quartiles)"))
for (name in names(paired)) {
  a <- paired[[name]]
  te <- tr <- numeric(4L * rounds)
  for (i in seq_along(te)) {
    set.seed(i)
    te[i] <- cpu(.C("getARL", a[[1]], a[[2]], a[[3]], a[[4]], a[[5]], ARL = 0,
                    length(a[[3]]), a[[6]], SE = NA_real_,
                    runLengths = rep(NA_real_, a[[5]]), NAOK = TRUE, PACKAGE = "dorvik"))
    set.seed(i)
    tr[i] <- cpu(serial(a[[1]], a[[2]], a[[3]], a[[4]], a[[5]], a[[6]]))
  }
  q <- stats::quantile(tr / te, c(0.25, 0.5, 0.75), na.rm = TRUE)
  cat(sprintf("%-40s %9.4f %9.4f %7.3f  %s\n", name, mean(te), mean(tr),
              sum(tr) / sum(te), paste(format(q, digits = 3), collapse = " / ")))
}
