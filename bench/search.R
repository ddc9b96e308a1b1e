# Cost and accuracy of hSearch(): for d = 5 and 10 equal categories and
# several allowances k (fractions of d - 1), the probes and observations one
# search takes, and how far the in-control ARL at the h it returns is from
# the target when checked by an independent run with ten times the
# replications (relative error, and in standard errors of the check).
#   R_LIBS=.lib Rscript bench/search.R [nRep [arl0 [seeds [z]]]]
# defaults: nRep = 2000, arl0 = 370, seeds = 3 (searches per case), and
# z = 1.5: the tolerance min(0.5, z / sqrt(nRep)), hSearch's default.
library(dorvik)

args <- as.numeric(commandArgs(trailingOnly = TRUE))
nRep <- if (length(args) >= 1L) args[1L] else 2000
arl0 <- if (length(args) >= 2L) args[2L] else 370
seeds <- if (length(args) >= 3L) args[3L] else 3
z <- if (length(args) >= 4L) args[4L] else 1.5
tol <- min(0.5, z / sqrt(nRep))

cases <- expand.grid(frac = c(0.05, 0.2, 0.5, 0.75), d = c(5, 10))
cat(sprintf("hSearch: arl0 = %g, nRep = %d per probe (tol = %.4f), check with nRep = %d\n\n",
            arl0, nRep, tol, 10 * nRep))
cat("obs/arl0n: observations simulated / (arl0 * nRep), the cost in probes at the target;\n")
cat("rel.err: check / arl0 - 1; zCheck, zProbe: check - arl0 in SEs of the check and of one\n")
cat("probe (the check's SE times sqrt(10))\n\n")
cat(sprintf("%3s %6s %4s %8s %6s %10s %9s %9s %9s %8s %7s %7s %7s %9s\n",
            "d", "k", "seed", "h", "probes", "obs", "obs/arl0n", "est ARL",
            "check", "check SE", "rel.err", "zCheck", "zProbe", "status"))
rows <- list()
for (i in seq_len(nrow(cases))) {
  d <- cases$d[i]
  k <- cases$frac[i] * (d - 1)
  p0 <- rep(1 / d, d)
  for (s in seq_len(seeds)) {
    set.seed(1000 * d + 10 * i + s)
    t0 <- proc.time()[["elapsed"]]
    res <- suppressWarnings(hSearch(k, p0, arl0 = arl0, nRep = nRep,
                                    tol = tol, progress = FALSE))
    tSearch <- proc.time()[["elapsed"]] - t0
    set.seed(7 + 1000 * d + 10 * i + s)
    check <- suppressWarnings(getARL(res$h, k, p0, nRep = 10 * nRep))
    rel <- check$ARL / arl0 - 1
    zCheck <- (check$ARL - arl0) / check$SE
    zProbe <- zCheck / sqrt(10)
    rows[[length(rows) + 1L]] <- data.frame(
      d = d, k = k, probes = res$nProbes, obs = res$nObs,
      relObs = res$nObs / (arl0 * nRep), rel = rel, zCheck = zCheck,
      zProbe = zProbe,
      exact = res$exact, seconds = tSearch)
    cat(sprintf("%3d %6.3f %4d %8.4f %6d %10.3g %9.2f %9.2f %9.2f %8.2f %+7.3f %+7.2f %+7.2f %9s\n",
                d, k, s, res$h, res$nProbes, res$nObs,
                res$nObs / (arl0 * nRep), res$arl0, check$ARL, check$SE,
                rel, zCheck, zProbe, res$status))
  }
}
all <- do.call(rbind, rows)
smooth <- all[all$exact, ]
cat("\nSearches that hit the tolerance:", nrow(smooth), "of", nrow(all), "\n")
if (nrow(smooth) > 0L) {
  cat(sprintf(paste0("  probes: mean %.1f, max %d; observations: mean %.2f x arl0 x nRep;",
                     " seconds per search: mean %.2f\n"),
              mean(smooth$probes), max(smooth$probes), mean(smooth$relObs),
              mean(smooth$seconds)))
  cat(sprintf("  |relative error| of the check: mean %.4f, max %.4f (tol %.4f)\n",
              mean(abs(smooth$rel)), max(abs(smooth$rel)), tol))
  cat(sprintf("  |error| in SEs of the check: mean %.2f, max %.2f; of one probe: mean %.2f, max %.2f\n",
              mean(abs(smooth$zCheck)), max(abs(smooth$zCheck)),
              mean(abs(smooth$zProbe)), max(abs(smooth$zProbe))))
}
steps <- all[!all$exact, ]
if (nrow(steps) > 0L) {
  cat(sprintf("Flagged (target not hit exactly): %d; probes mean %.1f, observations mean %.2f x arl0 x nRep\n",
              nrow(steps), mean(steps$probes), mean(steps$relObs)))
}
