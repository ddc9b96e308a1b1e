# The cost of R's L'Ecuyer-CMRG stream in the simulation, this library next
# to a baseline library (the package built from another checkout, its
# sources beside its library as `make install` leaves them): ns per uniform
# of the session's uniforms alone, ns per size-1 draw at d = 5 equally
# likely categories (about 2.8 uniforms a draw), and the seconds of serial
# getARL(h = 9.6, k = 1, p0 = rep(.2, 5), nRep) and of getARL(h = 26.1,
# k = 4, p0 = rep(.05, 20), nRep / 20) (about 10 uniforms an observation),
# each under Mersenne-Twister and under L'Ecuyer-CMRG. Prints each library's figures, L'Ecuyer-CMRG's cost
# over Mersenne-Twister's in each library, and this library's figures as
# ratios to the baseline's; then checks that the uniforms' sums, the draws'
# counts, getARL's results and every .Random.seed left behind are identical
# between the two libraries (the stream is R's). Each time is the least of
# `reps` runs under one seed; the uniforms and draws are timed on
# bench/lecuyer_probe.cpp, built against each checkout's src/simulation.
# The machine's load average is printed before and after.
#
#   git worktree add --detach /tmp/base-lec main && make -C /tmp/base-lec install
#   make install
#   Rscript --vanilla bench/lecuyer.R /tmp/base-lec/.lib [nRep] [reps]
#
# (defaults nRep = 100000, reps = 3; the library under test is $PWD/.lib.)
# Each library runs in its own Rscript process.
args <- commandArgs(trailingOnly = TRUE)

if (length(args) >= 1L && args[1] == "--child") {
  # One library's figures: args are --child out sources probe nRep reps.
  library(dorvik)
  out <- args[2]
  sources <- args[3]
  probe <- args[4]
  nRep <- as.integer(args[5])
  reps <- as.integer(args[6])

  build <- tempfile("lecuyer")
  dir.create(build)
  invisible(file.copy(probe, build))
  old <- setwd(build)
  Sys.setenv(PKG_CPPFLAGS = paste0("-I", shQuote(file.path(sources, "src", "simulation"))),
             PKG_CXXFLAGS = "-std=c++17")
  stopifnot(system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", "lecuyer_probe.so", "lecuyer_probe.cpp"),
                    stdout = FALSE) == 0)
  setwd(old)
  dyn.load(file.path(build, "lecuyer_probe.so"))

  nUnif <- 2e7
  nDraw <- 5e6
  p0 <- rep(0.2, 5)
  timed <- function(f) {
    times <- numeric(reps)
    for (r in seq_len(reps)) {
      set.seed(1)
      times[r] <- system.time(value <- f(), gcFirst = FALSE)[["elapsed"]]
    }
    list(seconds = min(times),
         value = list(value, get(".Random.seed", envir = globalenv())))
  }
  calls <- list(
    uniforms = function() .C("lecuyer_probe_uniforms", nUnif, sum = 0,
                             PACKAGE = "lecuyer_probe")$sum,
    draws = function() .C("lecuyer_probe_draws", nDraw, p0, 5L,
                          counts = integer(5), PACKAGE = "lecuyer_probe")$counts,
    getARL = function() unclass(getARL(h = 9.6, k = 1, p0 = p0, nRep = nRep)),
    getARL20 = function() unclass(getARL(h = 26.1, k = 4, p0 = rep(0.05, 20),
                                         nRep = nRep %/% 20L)))
  per <- c(uniforms = nUnif, draws = nDraw, getARL = 1, getARL20 = 1)
  res <- list()
  for (kind in c("Mersenne-Twister", "L'Ecuyer-CMRG")) {
    RNGkind(kind)
    for (what in names(calls)) {
      run <- timed(calls[[what]])
      res[[length(res) + 1L]] <- list(kind = kind, what = what,
                                      cost = run$seconds / per[[what]],
                                      value = run$value)
    }
  }
  saveRDS(res, out)
  quit(save = "no")
}

if (length(args) < 1L) {
  stop("usage: Rscript --vanilla bench/lecuyer.R <baseline library> [nRep] [reps]")
}
baseLib <- normalizePath(args[1])
nRep <- if (length(args) >= 2L) args[2] else "100000"
reps <- if (length(args) >= 3L) args[3] else "3"
thisLib <- normalizePath(file.path(getwd(), ".lib"))
script <- normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
probe <- file.path(dirname(script), "lecuyer_probe.cpp")

load <- function() if (file.exists("/proc/loadavg")) readLines("/proc/loadavg") else "?"
cat(sprintf("nRep = %s, reps = %s\n", nRep, reps))
cat("baseline library:", baseLib, "\nthis library:    ", thisLib, "\n")
cat("load average before:", load(), "\n\n")

figures <- function(lib) {
  out <- tempfile(fileext = ".rds")
  status <- system2(file.path(R.home("bin"), "Rscript"),
                    c("--vanilla", shQuote(script), "--child", shQuote(out),
                      shQuote(dirname(lib)), shQuote(probe), nRep, reps),
                    env = paste0("R_LIBS=", shQuote(lib)))
  if (status != 0L) stop("the run with library ", lib, " failed")
  readRDS(out)
}
base <- figures(baseLib)
this <- figures(thisLib)
cat("load average after: ", load(), "\n\n")

tab <- function(res) {
  data.frame(kind = vapply(res, `[[`, "", "kind"),
             what = vapply(res, `[[`, "", "what"),
             cost = vapply(res, `[[`, 0, "cost"))
}
tb <- tab(base)
tt <- tab(this)
units <- c(uniforms = "ns per uniform", draws = "ns per draw (d = 5)",
           getARL = "getARL s (d = 5)", getARL20 = "getARL s (d = 20)")
scale <- c(uniforms = 1e9, draws = 1e9, getARL = 1, getARL20 = 1)
short <- c("Mersenne-Twister" = "MT", "L'Ecuyer-CMRG" = "L'Ecuyer")
cat(sprintf("%-21s %-9s %9s %9s %12s\n", "", "kind", "base", "this", "base / this"))
for (what in names(units)) {
  for (kind in names(short)) {
    b <- tb$cost[tb$what == what & tb$kind == kind] * scale[[what]]
    t <- tt$cost[tt$what == what & tt$kind == kind] * scale[[what]]
    cat(sprintf("%-21s %-9s %9.3f %9.3f %12.2f\n",
                if (kind == names(short)[1]) units[[what]] else "",
                short[[kind]], b, t, b / t))
  }
}
cat("\nL'Ecuyer-CMRG over Mersenne-Twister (cost ratio)\n")
cat(sprintf("%-21s %9s %9s\n", "", "base", "this"))
for (what in names(units)) {
  ratio <- function(t) t$cost[t$what == what & t$kind == "L'Ecuyer-CMRG"] /
    t$cost[t$what == what & t$kind == "Mersenne-Twister"]
  cat(sprintf("%-21s %9.2f %9.2f\n", units[[what]], ratio(tb), ratio(tt)))
}

same <- mapply(function(a, b) identical(a$value, b$value), base, this)
cat("\nidentical to the baseline (values and .Random.seed):",
    if (all(same)) "all" else
      paste(tt$what[!same], tt$kind[!same], collapse = "; "), "\n")
