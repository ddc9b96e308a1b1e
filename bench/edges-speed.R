# The slow edges, before and after, in one run: each side in its own Rscript
# process on its own library (R_LIBS), so that the figures are ratios taken
# on the same machine at the same time.
# 1. kSearch(c(.5, .2, .15, .1, .05), c(.4, .2, .15, .15, .1), within = 1000,
#    alpha = .05, n = 50) from set.seed(1): seconds, time points simulated,
#    the pick and its P(RL <= 1000). The issue's call has nRep = 10000 (430 s
#    before); the default here is nRep = 2000.
# 2. Progress: the longest wait between two moves of the bar in three long
#    calls (referenceSize over three sizes, the adjusted hSearch, an ARL
#    kSearch), the bar's setter timed in each process.
# 3. catCusum() on 10^7 labels (d = 5, integer and double labels): seconds,
#    peak R memory (gc "max used", Ncells + Vcells) and the result's size,
#    against the data's size.
#   make install && R_LIBS=$PWD/.lib Rscript --vanilla bench/edges-speed.R BASELIB [nRep]
#   (BASELIB: a library with main's dorvik, e.g. from
#    git worktree add --detach /tmp/base-edges main && make -C /tmp/base-edges install
#    then /tmp/base-edges/.lib)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1L && args[1L] == "--side") {
  library(dorvik)
  what <- args[2L]
  if (what == "ksearch") {
    nRep <- as.integer(args[3L])
    set.seed(1)
    t <- system.time(r <- suppressWarnings(kSearch(
      c(.5, .2, .15, .1, .05), c(.4, .2, .15, .15, .1), within = 1000,
      alpha = .05, n = 50, nRep = nRep, progress = FALSE)))[["elapsed"]]
    fa <- if (is.null(r$search)) NA else r$search$falseAlarm
    cat(sprintf("%.2f %.0f %.4g %.6g %.4g %.4g %.6g\n", t, r$nObs, r$k, r$h, fa,
                r$arl1, r$arl0))
  } else if (what == "progress") {
    # The times of the bar's moves, from utils' own setter, replaced here.
    moves <- numeric(0)
    utils::assignInNamespace("setTxtProgressBar", function(pb, value, title = NULL, label = NULL) {
      moves <<- c(moves, proc.time()[["elapsed"]])
      invisible(NULL)
    }, "utils")
    case <- args[3L]
    set.seed(3)
    t0 <- proc.time()[["elapsed"]]
    if (case == "referenceSize") {
      r <- suppressWarnings(referenceSize(k = 1, p0 = rep(0.2, 5), m = c(200, 500, 1000),
                                          arl0 = 200, nSamples = 40, nBoot = 100,
                                          nRep = 1000, nRepBoot = 500, progress = TRUE))
    } else if (case == "adjusted") {
      ref <- sample(5, 500, TRUE)
      r <- suppressWarnings(hSearch(k = 1, reference = ref, arl0 = 370, progress = TRUE))
    } else {
      r <- suppressWarnings(kSearch(c(.5, .2, .15, .1, .05), c(.4, .2, .15, .15, .1),
                                    arl0 = 1000, n = 50, nRep = 4000, progress = TRUE))
    }
    t1 <- proc.time()[["elapsed"]]
    gaps <- diff(c(t0, moves, t1))
    cat(sprintf("%.2f %.2f %d\n", t1 - t0, max(gaps), length(moves)))
  } else {
    set.seed(2)
    x <- sample(5L, 1e7, TRUE)
    if (what == "double") x <- as.double(x)
    p0 <- rep(0.2, 5)
    invisible(gc(reset = TRUE))
    base <- sum(gc()[, "used"] * c(56, 8)) / 2^20   # Ncells 56 bytes, Vcells 8
    t <- system.time(res <- catCusum(x, p0 = p0, k = 1, h = 25, restart = TRUE))[["elapsed"]]
    g <- gc()
    peak <- sum(g[, "max used"] * c(56, 8)) / 2^20
    cat(sprintf("%.3f %.0f %.0f %.0f %d\n", t, peak - base + object.size(x) / 2^20,
                object.size(x) / 2^20, object.size(res) / 2^20, length(res$signals)))
  }
  quit(save = "no")
}
baseLib <- if (length(args) >= 1L) args[1L] else "/tmp/base-edges/.lib"
nRep <- if (length(args) >= 2L) as.integer(args[2L]) else 2000L
here <- Sys.getenv("R_LIBS")
script <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
side <- function(lib, ...) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c("--vanilla", shQuote(script), "--side", ...),
                 env = sprintf("R_LIBS=%s", lib), stdout = TRUE)
  as.numeric(strsplit(utils::tail(out, 1L), " ")[[1L]])
}

cat(sprintf("1. kSearch(..., within = 1000, alpha = .05, n = 50, nRep = %d), set.seed(1)\n", nRep))
b <- side(baseLib, "ksearch", nRep)
a <- side(here, "ksearch", nRep)
cat(sprintf("   %-7s %9s %14s %6s %9s %8s %7s %9s\n", "", "seconds", "time points",
            "k", "h", "P(RL<=w)", "arl1", "arl0"))
for (r in list(list("before", b), list("after", a))) {
  v <- r[[2L]]
  cat(sprintf("   %-7s %9.1f %14.0f %6.3g %9.5g %8.4f %7.3f %9.5g\n", r[[1L]],
              v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
}
cat(sprintf("   after / before: time %.3f, time points %.3f\n\n", a[1] / b[1], a[2] / b[2]))

cat("2. Progress: the longest wait between two moves of the bar (from the call's start to its end)\n")
cat(sprintf("   %-52s %8s %8s %8s | %8s %8s %8s\n", "", "before s", "wait s", "moves",
            "after s", "wait s", "moves"))
calls <- c(referenceSize = "referenceSize(k = 1, rep(.2, 5), m = c(200, 500, 1000), arl0 = 200, ...)",
           adjusted = "hSearch(k = 1, reference = <500 labels>, arl0 = 370)",
           kSearch = "kSearch(<the call of 1.>, arl0 = 1000, nRep = 4000)")
for (case in names(calls)) {
  b <- side(baseLib, "progress", case)
  a <- side(here, "progress", case)
  cat(sprintf("   %-52s %8.1f %8.2f %8d | %8.1f %8.2f %8d\n", substr(calls[[case]], 1, 52),
              b[1], b[2], as.integer(b[3]), a[1], a[2], as.integer(a[3])))
}
cat("\n3. catCusum(x, p0 = rep(.2, 5), k = 1, h = 25, restart = TRUE) on 1e7 labels\n")
cat(sprintf("   %-16s %8s %10s %9s %10s %11s %8s\n", "", "seconds", "peak MB", "data MB",
            "result MB", "peak/data", "signals"))
for (kind in c("integer", "double")) {
  b <- side(baseLib, kind)
  a <- side(here, kind)
  for (r in list(list("before", b), list("after", a))) {
    v <- r[[2L]]
    cat(sprintf("   %-16s %8.3f %10.0f %9.0f %10.0f %11.2f %8d\n",
                paste(kind, r[[1L]]), v[1], v[2], v[3], v[4], v[2] / v[3], as.integer(v[5])))
  }
  cat(sprintf("   %-16s %8.3f %10.3f %9s %10.3f\n", "after / before", a[1] / b[1],
              a[2] / b[2], "", a[4] / b[4]))
}
