# Time of the adjusted hSearch(reference = ) at its defaults (nRep 10000,
# nBoot 200, nRepBoot 1000, coverage 0.9) for d = 5, p0 = (.3, .25, .2, .15,
# .1), k = 1, arl0 = 370 and a reference of m = 500: serially, next to the
# plug-in hSearch() at the estimate, and on a socket cluster of 4 workers,
# in one run. Also the observations simulated per design.
#   R_LIBS=.lib Rscript bench/adjusted-cost.R [workers]     (default 4)
library(dorvik)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
workers <- if (length(args) >= 1L) args[1L] else 4
p0 <- c(.3, .25, .2, .15, .1)
set.seed(500)
ref <- factor(sample(5, 500, TRUE, prob = p0), levels = 1:5)
elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]

set.seed(1)
tPlug <- elapsed(plug <- hSearch(1, as.vector(estimateP0(ref)), arl0 = 370,
                                 progress = FALSE))
set.seed(1)
tAdj <- elapsed(adj <- hSearch(1, reference = ref, arl0 = 370, progress = FALSE))
cl <- parallel::makeCluster(workers)
invisible(parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths()))
invisible(parallel::clusterCall(cl, function() loadNamespace("dorvik")))
set.seed(1)
tCl <- elapsed(adjCl <- hSearch(1, reference = ref, arl0 = 370, cl = cl,
                                progress = FALSE))
parallel::stopCluster(cl)

cat(sprintf("d = 5, k = 1, arl0 = 370, m = 500; adjusted at defaults\n\n"))
cat(sprintf("%-28s %8s %8s %12s %10s\n", "", "seconds", "ratio", "obs (1e6)", "h"))
row <- function(name, t, obs, h) {
  cat(sprintf("%-28s %8.2f %8.2f %12.1f %10.4f\n", name, t, t / tPlug, obs / 1e6, h))
}
row("plug-in hSearch (baseline)", tPlug, plug$nObs, plug$h)
row("adjusted, serial", tAdj, adj$nObs, adj$h)
row(sprintf("adjusted, %d workers", workers), tCl, adjCl$nObs, adjCl$h)
cat(sprintf("\nplug-in h at the estimate: %.4f (serial), %.4f (cluster)\n",
            adj$hPlugin, adjCl$hPlugin))
cat(sprintf("speed-up of %d workers over serial: %.2f\n", workers, tAdj / tCl))
