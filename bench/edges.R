# The searches at two edges, before and after, against an independent
# reading of the true in-control ARL at the h returned (getARL() with many
# runs, on other random numbers):
#
# 1. Noise just below a step (hSearch): d = 3, p0 = (.5, .3, .2), k = 2,
#    arl0 = 200, nRep = 2000; the exact ARL is 203.7 on [5.2455, 6) and 766
#    above the step at 6. Before: no extra runs (the search's budget set to
#    0); after: the search as it is.
# 2. The winner's curse (kSearch): nRep = 2000, the default grid, three
#    pairs (p0, p1). Before: the pick's h from the runs that chose it (its
#    history row); after: the h reported, from fresh runs. Beside them an
#    ordinary hSearch for the picked k at the same nRep, on other seeds.
#
# Prints, per case, the mean of true ARL0 / target and the share of
# searches whose true ARL0 is below 95% of the target.
#   make install && R_LIBS=.lib Rscript --vanilla bench/edges.R [calls] [truthRuns]
#   (defaults 20 calls per pair, 40000 runs per true ARL0)
library(dorvik)
library(parallel)
args <- as.integer(commandArgs(trailingOnly = TRUE))
calls <- if (length(args) >= 1L && !is.na(args[1])) args[1] else 20L
truthRuns <- if (length(args) >= 2L && !is.na(args[2])) args[2] else 40000L
cores <- max(1L, min(detectCores() - 1L, 12L))
ns <- asNamespace("dorvik")

# The true in-control ARL at (h, k), on a stream of its own.
truth <- function(h, k, p0, seed) {
  set.seed(seed)
  getARL(h, k, p0, nRep = truthRuns)$ARL
}
summ <- function(label, ratio) {
  cat(sprintf("  %-36s mean %.4f  below 95%%: %2d of %d  max %.2f\n", label,
              mean(ratio), sum(ratio < 0.95), length(ratio), max(ratio)))
}

cat(sprintf("Noise below a step: hSearch(2, c(.5, .3, .2), arl0 = 200, nRep = 2000), seeds 1..10; true ARL0 from %d runs\n",
            truthRuns))
p0 <- c(0.5, 0.3, 0.2)
step <- mclapply(1:10, function(seed) {
  one <- function(budget) {
    set.seed(seed)
    s <- ns$.hSearchSetup(2, p0, arl0 = 200, nRep = 2000)
    s$extraRuns <- budget
    r <- ns$.hSearchRun(s)
    c(h = r$h, true = truth(r$h, 2, p0, 5000 + seed) / 200,
      cost = r$nObs / (200 * 2000))
  }
  rbind(before = one(0L), after = one(ns$.extraRunsMax))
}, mc.cores = cores)
for (w in c("before", "after")) {
  ratio <- vapply(step, function(m) m[w, "true"], 0)
  cost <- vapply(step, function(m) m[w, "cost"], 0)
  cat(sprintf("  %-6s true ARL0 / target at most 1.1: %2d of 10 (max %.2f); cost / (arl0 x nRep): mean %.2f, max %.2f\n",
              w, sum(ratio <= 1.1), max(ratio), mean(cost), max(cost)))
}

pairs <- list(
  list(name = "d = 2: (.7, .3) -> (.6, .4), arl0 370", p0 = c(0.7, 0.3),
       p1 = c(0.6, 0.4), arl0 = 370),
  list(name = "d = 3: (.5, .3, .2) -> (.4, .3, .3), arl0 200",
       p0 = c(0.5, 0.3, 0.2), p1 = c(0.4, 0.3, 0.3), arl0 = 200),
  list(name = "d = 4: equal -> (.35, .25, .2, .2), arl0 370",
       p0 = rep(0.25, 4), p1 = c(0.35, 0.25, 0.2, 0.2), arl0 = 370))
cat(sprintf("\nThe winner's curse: kSearch(p0, p1, arl0, nRep = 2000), %d calls per pair; true ARL0 from %d runs\n",
            calls, truthRuns))
for (pr in pairs) {
  res <- mclapply(seq_len(calls), function(seed) {
    set.seed(seed)
    ks <- suppressWarnings(kSearch(pr$p0, pr$p1, arl0 = pr$arl0, nRep = 2000,
                                   progress = FALSE))
    row <- ks$history[match(ks$k, ks$history$k), ]
    set.seed(10000 + seed)
    hs <- suppressWarnings(hSearch(ks$k, pr$p0, arl0 = pr$arl0, nRep = 2000,
                                   progress = FALSE))
    c(before = truth(row$h, ks$k, pr$p0, 20000 + seed) / pr$arl0,
      after = truth(ks$h, ks$k, pr$p0, 30000 + seed) / pr$arl0,
      hSearch = truth(hs$h, ks$k, pr$p0, 40000 + seed) / pr$arl0,
      cost = ks$nObs)
  }, mc.cores = cores)
  m <- do.call(rbind, res)
  cat(pr$name, "\n")
  summ("before (the choice's own h)", m[, "before"])
  summ("after (fresh runs for the pick)", m[, "after"])
  summ("ordinary hSearch, same k and nRep", m[, "hSearch"])
}
