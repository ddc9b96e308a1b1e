# Time of the adjusted hSearch(reference = ) at its defaults (nRep 10000,
# nBoot 1000 references, nFit of them simulated with nRepBoot 300 runs,
# coverage 0.9) for d = 5, p0 = (.3, .25, .2, .15, .1), k = 1, arl0 = 370
# and a reference of m = 500, in one run: next to the plug-in hSearch() at
# the estimate; next to the baseline of every one of 200 replicates
# simulated with 1000 runs (nBoot = nFit = 200, nRepBoot = 1000, the cost of
# reading the quantile off simulated replicates alone); at arl0 = 2000 (the
# cost over arl0's should grow no faster than arl0); and on a socket
# cluster of workers. Also the observations simulated per design.
#   R_LIBS=.lib Rscript bench/adjusted-cost.R [workers]     (default 4)
library(dorvik)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
workers <- if (length(args) >= 1L) args[1L] else 4
p0 <- c(.3, .25, .2, .15, .1)
set.seed(500)
ref <- factor(sample(5, 500, TRUE, prob = p0), levels = 1:5)
elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
adjusted <- function(...) suppressWarnings(hSearch(1, reference = ref, progress = FALSE, ...))

set.seed(1)
tPlug <- elapsed(plug <- hSearch(1, as.vector(estimateP0(ref)), arl0 = 370,
                                 progress = FALSE))
set.seed(1)
tAdj <- elapsed(adj <- adjusted(arl0 = 370))
set.seed(1)
tBase <- elapsed(base <- adjusted(arl0 = 370, nBoot = 200, nFit = 200, nRepBoot = 1000))
set.seed(1)
tPlug2 <- elapsed(plug2 <- hSearch(1, as.vector(estimateP0(ref)), arl0 = 2000,
                                   progress = FALSE))
set.seed(1)
tAdj2 <- elapsed(adj2 <- adjusted(arl0 = 2000))
cl <- parallel::makeCluster(workers)
invisible(parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths()))
invisible(parallel::clusterCall(cl, function() loadNamespace("dorvik")))
set.seed(1)
tCl <- elapsed(adjCl <- adjusted(arl0 = 370, cl = cl))
parallel::stopCluster(cl)

cat(sprintf("d = 5, k = 1, m = 500; adjusted at defaults unless said\n\n"))
cat(sprintf("%-44s %8s %8s %12s %10s %7s\n", "", "seconds", "ratio", "obs (1e6)", "h", "ratio*"))
row <- function(name, t, obs, h, r = NA, t0 = tPlug) {
  cat(sprintf("%-44s %8.2f %8.2f %12.1f %10.4f %7.3f\n", name, t, t / t0, obs / 1e6, h, r))
}
row("arl0 = 370: plug-in hSearch (baseline of ratio)", tPlug, plug$nObs, plug$h)
row("arl0 = 370: adjusted, serial", tAdj, adj$nObs, adj$h, adj$ratio)
row("arl0 = 370: every replicate simulated, serial", tBase, base$nObs, base$h, base$ratio)
row(sprintf("arl0 = 370: adjusted, %d workers", workers), tCl, adjCl$nObs, adjCl$h, adjCl$ratio)
row("arl0 = 2000: plug-in hSearch", tPlug2, plug2$nObs, plug2$h, NA, tPlug)
row("arl0 = 2000: adjusted, serial", tAdj2, adj2$nObs, adj2$h, adj2$ratio, tPlug)
cat(sprintf("\nratio: seconds over the plug-in search at arl0 = 370; ratio*: the bootstrap's raise\n"))
cat(sprintf("every replicate simulated over the default: %.2f x the time, %.2f x the observations\n",
            tBase / tAdj, base$nObs / adj$nObs))
cat(sprintf("arl0 = 2000 over arl0 = 370 (5.41 x the target): %.2f x the time, %.2f x the observations\n",
            tAdj2 / tAdj, adj2$nObs / adj$nObs))
cat(sprintf("speed-up of %d workers over serial: %.2f\n", workers, tAdj / tCl))
