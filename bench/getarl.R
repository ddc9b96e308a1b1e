# Cost per observation of the getARL entry point next to its floor: the same
# number of rmultinom draws and nothing else. In-control ARL near 400 for
# d = 5 and d = 20 equal categories.
#   Rscript bench/getarl.R          (with dorvik installed, e.g. R_LIBS=.lib)
library(dorvik)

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

cases <- list(list(d = 5L,  k = 1, h = 9.8,  nRep = 20000L),
              list(d = 20L, k = 4, h = 26.1, nRep = 5000L))
repeats <- 5

cat(sprintf("%4s %5s %8s %12s %12s %12s %7s %12s\n", "d", "k", "ARL",
            "obs/call", "getARL ns", "floor ns", "ratio", "bracketed ns"))
for (cs in cases) {
  p <- rep(1 / cs$d, cs$d)
  tArl <- tFloor <- tBracket <- nObs <- numeric(repeats)
  for (r in seq_len(repeats)) {
    set.seed(r)
    tArl[r] <- elapsed(res <- .C("getARL", cs$h, cs$k, p, p, cs$nRep,
                                 ARL = 0, cs$d, 0L, SE = 0,
                                 runLengths = double(cs$nRep),
                                 PACKAGE = "dorvik"))
    nObs[r] <- sum(res$runLengths)        # tau = 0: one draw per observation
    tFloor[r] <- elapsed(.C("floorDraws", p, cs$d, nObs[r]))
    tBracket[r] <- elapsed(.C("bracketedDraws", p, cs$d, nObs[r]))
  }
  ns <- function(t) median(1e9 * t / nObs)
  cat(sprintf("%4d %5.1f %8.1f %12.0f %12.1f %12.1f %7.3f %12.1f\n", cs$d,
              cs$k, res$ARL, mean(nObs), ns(tArl), ns(tFloor),
              median(tArl / tFloor), ns(tBracket)))
}
