# The near-level check of getARL() (R/model-near-limit.R) against the R loop over
# its d + d^2 paths it replaced (bench/old-near-limit.R), in one run: the
# check's time, its share of a getARL(nRep = 1000) call at d = 100 (equal
# p0, k = 10, h = 89.5, in-control ARL near 700; every run starts at 89), and
# the same warnings on cases with levels near h, d = 3 to 100.
#   make install && R_LIBS=$PWD/.lib Rscript --vanilla bench/near-limit.R
library(dorvik)
ns <- asNamespace("dorvik")
old <- new.env(parent = ns)
sys.source(file.path("bench", "old-near-limit.R"), envir = old)
elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

cat("time of the check, seconds a call, and its share of a getARL(nRep = 1000) call\n")
cat(sprintf("%5s %9s %9s %8s %9s %9s %9s\n", "d", "before", "after",
            "x", "getARL", "share bef", "share aft"))
for (d in c(5L, 20L, 50L, 100L)) {
  p0 <- rep(1 / d, d)
  k <- c(`5` = 1, `20` = 4, `50` = 6, `100` = 10)[[as.character(d)]]
  h <- c(`5` = 9.8, `20` = 26.1, `50` = 52, `100` = 89.5)[[as.character(d)]]
  tOld <- median(replicate(3, elapsed(for (i in 1:3) old$.warnNearAtom(h, k, p0)) / 3))
  tNew <- median(replicate(3, elapsed(for (i in 1:50) ns$.warnNearAtom(h, k, p0)) / 50))
  set.seed(1)
  tCall <- median(replicate(3, elapsed(getARL(h, k, p0, nRep = 1000))))
  # getARL() runs the check once: the call before is the call after, with
  # the old check's time in place of the new one's.
  cat(sprintf("%5d %9.5f %9.5f %8.1f %9.3f %8.1f%% %8.1f%%\n", d, tOld, tNew,
              tOld / tNew, tCall, 100 * tOld / (tCall - tNew + tOld),
              100 * tNew / tCall))
}

# The same warning (or none) both ways, on h at or next to levels of the
# table, and between them.
message <- function(f, h, k, p0) {
  tryCatch({ f(h, k, p0); "" }, warning = function(w) conditionMessage(w))
}
set.seed(7)
same <- 0L; warned <- 0L; cases <- 0L
for (it in 1:60) {
  d <- sample(c(3:10, 25L, 100L), 1)
  p0 <- prop.table(runif(d))
  k <- runif(1, 0, 3)
  ys <- vapply(ns$.levelsFromRest(p0, k), `[[`, 0, "y")
  ys <- ys[ys > 0]
  for (h in c(sample(ys, 2) * (1 + c(0, 40) * .Machine$double.eps), mean(ys))) {
    a <- message(old$.warnNearAtom, h, k, p0)
    b <- message(ns$.warnNearAtom, h, k, p0)
    cases <- cases + 1L
    same <- same + identical(a, b)
    warned <- warned + nzchar(b)
  }
}
cat(sprintf("\nsame warning both ways: %d of %d cases (%d of them warn)\n",
            same, cases, warned))
