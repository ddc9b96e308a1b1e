# The native simulation of this build against a baseline build, in one
# run: ns per observation of the getARL entry point (the cases of
# bench/getarl.R: d = 5 and 20 equal categories, in-control ARL near 400)
# and of the engine's run sets continued to a level (bench/mix.R's design:
# d = 5, 20000 runs to h = 9, a fixed p0 and case mixes of 10^3 and 10^5
# profiles, equally weighted and by weights), and of the grouped designs (samples of n = 10; a case mix with
# n > 1 runs only where the build has it). Each repeat starts one R process
# per library, alternately, so that a change of the machine's load falls on
# both; the median of the repeats. ratio: this build's time over the
# baseline's.
#   R_LIBS=.lib Rscript --vanilla bench/native.R BASELINE_LIB [repeats]
# where BASELINE_LIB holds dorvik installed from the baseline's sources,
# e.g. `git worktree add /tmp/base main` and `R CMD INSTALL
# --library=/tmp/base-lib /tmp/base`.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1L) stop("give the baseline library as the first argument")
baseLib <- normalizePath(args[1L], mustWork = TRUE)
repeats <- if (length(args) >= 2L) as.integer(args[2L]) else 5L
thisLib <- find.package("dorvik", quiet = TRUE)
if (!length(thisLib)) stop("dorvik is not installed in this session's library")
thisLib <- dirname(thisLib)

# One repeat of every case in a fresh process on library `lib`: ns per
# observation, NA where that build refuses the case.
child <- function() {
  library(dorvik)
  ns <- asNamespace("dorvik")
  elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
  out <- list()
  for (cs in list(list(d = 5L, k = 1, h = 9.8, nRep = 20000L),
                  list(d = 20L, k = 4, h = 26.1, nRep = 5000L))) {
    p <- rep(1 / cs$d, cs$d)
    set.seed(1)
    t <- elapsed(res <- .C("getARL", cs$h, cs$k, p, p, cs$nRep, ARL = 0, cs$d,
                           0L, SE = 0, runLengths = double(cs$nRep),
                           PACKAGE = "dorvik"))
    out[[sprintf("getARL entry point, d = %d", cs$d)]] <- 1e9 * t / sum(res$runLengths)
  }
  d <- 5; p0 <- c(.3, .25, .2, .15, .1)
  profiles <- function(M) {
    set.seed(M)
    risk <- rnorm(M, sd = 0.5)
    raw <- exp(outer(risk, seq(-1, 1, length.out = d)) + rep(log(p0), each = M))
    raw / rowSums(raw)
  }
  runSet <- function(p, n, k, hMax, nRep, weights = NULL) {
    law <- if (is.matrix(p)) ns$.caseMix(p, NULL, weights)$p0 else p
    set.seed(2)
    rs <- tryCatch(ns$.runsNew(k, law, law, 0L, nRep, size = n), error = function(e) NULL)
    if (is.null(rs)) return(NA_real_)
    t <- elapsed(nObs <- ns$.runsContinue(rs, hMax))
    1e9 * t / nObs
  }
  out[["run set, fixed p0"]] <- runSet(p0, 1L, 1, 9, 20000L)
  for (M in c(1e3, 1e5)) {
    P <- profiles(M)
    out[[sprintf("run set, mix of %g", M)]] <- runSet(P, 1L, 1, 9, 20000L)
    set.seed(3)
    w <- stats::rexp(M)
    out[[sprintf("run set, mix of %g, weighted", M)]] <- runSet(P, 1L, 1, 9, 20000L, w)
  }
  out[["run set, fixed p0, n = 10"]] <- runSet(p0, 10L, 5, 12, 5000L)
  out[["run set, mix of 1000, n = 10"]] <- runSet(profiles(1e3), 10L, 5, 12, 5000L)
  unlist(out)
}

runIn <- function(lib) {
  script <- tempfile(fileext = ".R")
  result <- tempfile(fileext = ".rds")
  writeLines(c(paste("child <-", paste(deparse(child), collapse = "\n")),
               sprintf("saveRDS(child(), %s)", deparse(result))), script)
  env <- sprintf("R_LIBS=%s", shQuote(lib))
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    env = env, stdout = FALSE)
  if (status != 0) stop("the benchmark failed in ", lib)
  readRDS(result)
}

this <- base <- NULL
for (r in seq_len(repeats)) {
  base <- rbind(base, runIn(baseLib))
  this <- rbind(this, runIn(thisLib))
}
b <- apply(base, 2, stats::median)
a <- apply(this, 2, stats::median)
cat(sprintf("baseline: %s\nthis build: %s\nns per observation, median of %d repeats\n",
            baseLib, thisLib, repeats))
cat(sprintf("%-32s %10s %10s %7s\n", "case", "baseline", "this", "ratio"))
for (i in seq_along(a)) {
  cat(sprintf("%-32s %10s %10.1f %7s\n", names(a)[i],
              if (is.na(b[i])) "refused" else sprintf("%.1f", b[i]), a[i],
              if (is.na(b[i])) "" else sprintf("%.3f", a[i] / b[i])))
}
# The grouped mix against the grouped fixed-p0 design of the same build.
g <- grep("n = 10", names(a))
cat(sprintf("\nthis build, mix of 1000 over fixed p0 at n = 10: %.2f\n", a[g[2]] / a[g[1]]))
