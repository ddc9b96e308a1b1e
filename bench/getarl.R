# Cost per observation of the getARL entry point next to two floors: the
# same number of rmultinom(1, ...) draws and nothing else (how getARL drew
# until its draws became exact plans of rmultinom's arithmetic), and the bare
# uniforms those draws consume (unif_rand and nothing else), which no exact
# draw can undercut. In-control ARL near 400 for d = 5 and d = 20 equal
# categories, on the session's generator (Mersenne-Twister unless the
# argument names another kind).
#   Rscript bench/getarl.R [kind]   (with dorvik installed, e.g. R_LIBS=.lib)
library(dorvik)

args <- commandArgs(trailingOnly = TRUE)
if (length(args) >= 1L) RNGkind(args[1])

build <- tempfile("floor")
dir.create(build)
invisible(file.copy(file.path("bench", "rmultinom_floor.c"), build))
old <- setwd(build)
stopifnot(system2(file.path(R.home("bin"), "R"),
                  c("CMD", "SHLIB", "-o", "rmultinom_floor.so",
                    "rmultinom_floor.c"), stdout = FALSE) == 0)
setwd(old)
dyn.load(file.path(build, "rmultinom_floor.so"))

elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

# Expected uniforms of one size-1 draw: rmultinom tests category k (k < d,
# p[k] > 0) when no earlier one hit, with one uniform (a redraw has a
# probability of about 1e-16).
uniformsPerDraw <- function(p) {
  d <- length(p)
  reach <- rev(cumsum(rev(p)))[-d]
  sum(reach[p[-d] > 0])
}

cases <- list(list(d = 5L,  k = 1, h = 9.8,  nRep = 20000L),
              list(d = 20L, k = 4, h = 26.1, nRep = 5000L))
repeats <- 5

cat("generator:", RNGkind()[1], "\n")
cat("ns per observation: getARL, the rmultinom floor, the uniforms floor,",
    "and rmultinom with the state\nloaded and stored around every draw",
    "(bracketed); x: getARL's time over a floor's\n")
cat(sprintf("%4s %5s %7s %9s %8s %8s %9s %8s %9s %8s %9s\n", "d", "k",
            "ARL", "obs/call", "unif/obs", "getARL", "rmultinom", "uniforms",
            "x rmultin", "x unif", "bracketed"))
for (cs in cases) {
  p <- rep(1 / cs$d, cs$d)
  perDraw <- uniformsPerDraw(p)
  tArl <- tFloor <- tUnif <- tBracket <- nObs <- numeric(repeats)
  for (r in seq_len(repeats)) {
    set.seed(r)
    tArl[r] <- elapsed(res <- .C("getARL", cs$h, cs$k, p, p, cs$nRep,
                                 ARL = 0, cs$d, 0L, SE = 0,
                                 runLengths = double(cs$nRep),
                                 PACKAGE = "dorvik"))
    nObs[r] <- sum(res$runLengths)        # tau = 0: one draw per observation
    tFloor[r] <- elapsed(.C("floorDraws", p, cs$d, nObs[r]))
    tUnif[r] <- elapsed(.C("floorUniforms", nObs[r] * perDraw, 0))
    tBracket[r] <- elapsed(.C("bracketedDraws", p, cs$d, nObs[r]))
  }
  ns <- function(t) median(1e9 * t / nObs)
  cat(sprintf("%4d %5.1f %7.1f %9.0f %8.2f %8.1f %9.1f %8.1f %9.3f %8.3f %9.1f\n",
              cs$d, cs$k, res$ARL, mean(nObs), perDraw, ns(tArl), ns(tFloor),
              ns(tUnif), median(tArl / tFloor), median(tArl / tUnif),
              ns(tBracket)))
}

# Against the floor "exact inline uniforms + chart step" (helper
# bench/getarl_floor.cpp: R's Mersenne-Twister inline on a local copy of the
# state, each category from the plan's thresholds, the chart step, nothing
# else), at d = 2, 5, 20 and 100, for getARL as built here (after) and, given
# a library holding a baseline build of dorvik (before, e.g. main's), for
# that one too, in the same run and on the same seeds:
#   Rscript bench/getarl.R Mersenne-Twister /path/to/baseline/lib
# Every call of a case must give the same run lengths and final .Random.seed.
# Under another kind the floor (Mersenne-Twister's) is left out and after
# and before are compared alone.
baseLib <- if (length(args) >= 2L) args[2] else ""
withFloor <- RNGkind()[1] == "Mersenne-Twister"
{
  # The helper includes the package's sources from bench/../src.
  chart <- normalizePath(file.path("src", "chart", "category_cusum.cpp"))
  old <- setwd("bench")
  stopifnot(system2(file.path(R.home("bin"), "R"),
                    c("CMD", "SHLIB", "-o", file.path(build, "getarl_floor.so"),
                      "getarl_floor.cpp", chart),
                    env = "PKG_CXXFLAGS=-std=c++17", stdout = FALSE) == 0)
  unlink(c("getarl_floor.o", sub("cpp$", "o", chart)))
  setwd(old)
  dyn.load(file.path(build, "getarl_floor.so"))
  before <- NULL
  if (nzchar(baseLib)) {
    so <- file.path(baseLib, "dorvik", "libs", paste0("dorvik", .Platform$dynlib.ext))
    stopifnot(file.exists(so))
    before <- file.path(build, paste0("dorvik_before", .Platform$dynlib.ext))
    file.copy(so, before)
    dyn.load(before)
    before <- "dorvik_before"
  }
  floorRepeats <- 9
  floorCases <- list(list(d = 2L,   k = 0.5, h = 3.9,  nRep = 40000L),
                     list(d = 5L,   k = 1,   h = 9.8,  nRep = 20000L),
                     list(d = 20L,  k = 4,   h = 26.1, nRep = 5000L),
                     list(d = 100L, k = 10,  h = 89.5, nRep = 1500L))
  cat("\nns per observation against the floor \"exact inline uniforms + chart step\"",
      "(median of", floorRepeats, "calls), generator", RNGkind()[1], "\n")
  cat(sprintf("%4s %7s %9s %8s %8s %8s %9s %9s %10s %5s\n", "d", "ARL",
              "obs/call", "floor", "after", "before", "after/fl", "before/fl",
              "before/aft", "same"))
  for (cs in floorCases) {
    p <- rep(1 / cs$d, cs$d)
    tF <- tA <- tB <- nObs <- numeric(floorRepeats)
    same <- TRUE
    call <- function(pkg) .C("getARL", cs$h, cs$k, p, p, cs$nRep, ARL = 0,
                             cs$d, 0L, SE = 0, runLengths = double(cs$nRep),
                             PACKAGE = pkg)
    for (r in seq_len(floorRepeats)) {
      set.seed(r)
      tA[r] <- elapsed(res <- call("dorvik"))
      seedA <- .Random.seed
      if (withFloor) {
        set.seed(r)
        tF[r] <- elapsed(fl <- .C("floorRuns", cs$h, cs$k, p, cs$d, cs$nRep,
                                  runLengths = double(cs$nRep)))
        same <- same && identical(fl$runLengths, res$runLengths) &&
          identical(.Random.seed, seedA)
      } else {
        tF[r] <- NA
      }
      if (!is.null(before)) {
        set.seed(r)
        tB[r] <- elapsed(resB <- call(before))
        same <- same && identical(resB$runLengths, res$runLengths) &&
          identical(.Random.seed, seedA)
      }
      nObs[r] <- sum(res$runLengths)
    }
    ns <- function(t) median(1e9 * t / nObs)
    nb <- if (is.null(before)) NA else ns(tB)
    cat(sprintf("%4d %7.1f %9.0f %8.1f %8.1f %8.1f %9.3f %9.3f %10.3f %5s\n",
                cs$d, res$ARL, mean(nObs), ns(tF), ns(tA), nb,
                median(tA / tF), if (is.null(before)) NA else median(tB / tF),
                if (is.null(before)) NA else median(tB / tA), same))
  }
}
