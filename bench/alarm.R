# The search on a false-alarm probability, hSearch(k, p0, within = m,
# alpha = a), next to the ARL search for the same chart, in one run: for
# each case the false-alarm search is run, the chart's in-control ARL at
# the h it found is estimated with getARL() (untimed: the false-alarm
# search's own arl0 is only a lower bound, its runs stop after the
# window), and hSearch(k, p0, arl0 = that ARL) is run from the same seed,
# which returns about the same h. Both costs are in units of arl0 x nRep
# (the observations of one set of runs at the returned h, arl0 the
# estimate at h); ratio = false-alarm cost / ARL cost. Also the seconds of
# each and the size of the result (it keeps its runs' paths).
#   R_LIBS=.lib Rscript bench/alarm.R [nRep [seeds]]     (defaults 4000, 3)
library(dorvik)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
nRep <- if (length(args) >= 1L) args[1L] else 4000
seeds <- if (length(args) >= 2L) args[2L] else 3
elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

cases <- list(
  list(k = 1, p0 = rep(0.2, 5), within = 100, alpha = 0.2),
  list(k = 1, p0 = rep(0.2, 5), within = 50, alpha = 0.05),
  list(k = 0.5, p0 = rep(0.1, 10), within = 200, alpha = 0.3),
  list(k = 0.3, p0 = c(0.6, 0.3, 0.1), within = 20, alpha = 0.1),
  list(k = 0.05, p0 = c(0.9, 0.05, 0.05), within = 100, alpha = 0.1),
  list(k = 0.2, p0 = c(0.9, 0.07, 0.03), within = 50, alpha = 0.05))
cat(sprintf("nRep = %d, %d seeds per case; cost in arl0 x nRep of the h found\n\n", nRep, seeds))
cat(sprintf("%-24s %6s %6s | %7s %8s %6s %6s | %6s %6s | %6s\n", "p0 / k", "within",
            "alpha", "h", "arl0", "cost", "sec", "cost", "sec", "ratio"))
cat(sprintf("%-24s %6s %6s | %30s | %13s |\n", "", "", "", "false-alarm search",
            "ARL search"))
ratios <- costs <- numeric(0)
for (cs in cases) {
  for (s in seq_len(seeds)) {
    set.seed(1000 * s)
    tA <- elapsed(a <- suppressWarnings(hSearch(cs$k, cs$p0, within = cs$within,
                                                 alpha = cs$alpha, nRep = nRep,
                                                 progress = FALSE)))
    truth <- getARL(a$h, cs$k, cs$p0, nRep = nRep)$ARL
    set.seed(1000 * s)
    tB <- elapsed(b <- suppressWarnings(hSearch(cs$k, cs$p0, arl0 = truth,
                                                 nRep = nRep, progress = FALSE)))
    costA <- a$nObs / (truth * nRep)
    costB <- b$nObs / (b$arl0 * nRep)
    costs <- c(costs, costA); ratios <- c(ratios, costA / costB)
    label <- sprintf("d=%d, min p0=%g, k=%g", length(cs$p0), min(cs$p0), cs$k)
    cat(sprintf("%-24s %6d %6g | %7.4f %8.1f %6.2f %6.2f | %6.2f %6.2f | %6.2f\n",
                label, cs$within, cs$alpha, a$h, truth, costA, tA, costB, tB,
                costA / costB))
  }
}
cat(sprintf("\nfalse-alarm search: cost mean %.2f (max %.2f) x arl0 x nRep; ratio to the ARL search mean %.2f (max %.2f)\n",
            mean(costs), max(costs), mean(ratios), max(ratios)))
set.seed(1)
res <- hSearch(1, rep(0.2, 5), within = 100, alpha = 0.2, nRep = 10000, progress = FALSE)
cat(sprintf("result size at nRep = 10000 (d = 5, h %.3f): %s, of which run paths %s\n",
            res$h, format(object.size(res), units = "MB"),
            format(object.size(res$curve$paths), units = "MB")))
