# Coverage of the adjusted limit of hSearch(reference = ) next to the
# plug-in limit (hSearch at the estimate as if it were the truth), in one run.
#
# For each case (a true p0, k, target arl0, reference size m) many reference
# samples of m observations are drawn from the true p0; each gives the
# adjusted design at its defaults (coverage 0.9, nBoot 1000 references of
# which nFit are simulated with nRepBoot 300 runs and the ratio fitted on
# the estimate, nRep 10000) and its plug-in limit; with "old" as the fifth
# argument also the design with every one of 200 replicates simulated with
# 1000 runs (nBoot = nFit = 200, nRepBoot = 1000: the cost of the method
# that read the quantile off simulated replicates alone) as the baseline. The true in-control ARL of each chart
# (at the estimate, with its limit) is getARL() with the data from the true
# p0, nCheck runs (SE about 1 / sqrt(nCheck) of the ARL). Printed per case:
# the share of designs whose true ARL0 is at least the target (the achieved
# coverage; its binomial SE next to it), the share at least 90% of the
# target, the median true ARL0 over the target, for both limits, and the
# time per adjusted design.
#   R_LIBS=.lib Rscript bench/coverage.R [samples [cores [nCheck [case [old]]]]]
#                                 (defaults 100, 4, 3000, every case, no
#                                  baseline; case is a pattern matched to
#                                  "name m", e.g. "d5 500")
library(dorvik)
args <- commandArgs(trailingOnly = TRUE)
nSamples <- if (length(args) >= 1L) as.numeric(args[1L]) else 100
cores <- if (length(args) >= 2L) as.numeric(args[2L]) else 4
nCheck <- if (length(args) >= 3L) as.numeric(args[3L]) else 3000
only <- if (length(args) >= 4L) args[4L] else ""
old <- length(args) >= 5L && args[5L] == "old"

cases <- list(
  list(name = "d3 smooth", p0 = c(.5, .3, .2), k = 0.2, arl0 = 100, m = c(200, 300, 1000)),
  list(name = "d3 step", p0 = c(.6, .3, .1), k = 0.5, arl0 = 100, m = c(200, 300, 1000)),
  list(name = "d3 equal", p0 = rep(1/3, 3), k = 0.25, arl0 = 100, m = c(100, 300)),
  list(name = "d5", p0 = c(.3, .25, .2, .15, .1), k = 1, arl0 = 370, m = c(100, 500, 2000)),
  list(name = "d3 rare", p0 = c(.72, .25, .03), k = 1, arl0 = 200, m = c(200, 1000),
       pseudo = 0.5))

one <- function(cs, m, i) {
  set.seed(1000003 * m + i)
  ref <- sample(length(cs$p0), m, TRUE, prob = cs$p0)
  pseudo <- if (is.null(cs$pseudo)) 0 else cs$pseudo
  # A reference without some category has no plug-in chart at pseudo = 0.
  if (pseudo == 0 && length(unique(ref)) < length(cs$p0)) return(NULL)
  ref <- factor(ref, levels = seq_along(cs$p0))
  # A design refused (the raised target beyond the reach of the runs'
  # cap) is counted, not checked.
  t <- system.time(res <- tryCatch(suppressMessages(suppressWarnings(
    hSearch(cs$k, reference = ref, arl0 = cs$arl0, pseudo = pseudo,
            progress = FALSE))), error = function(e) NULL))[["elapsed"]]
  if (is.null(res)) {
    return(data.frame(adjusted = NA_real_, plugin = NA_real_, atEstimate = NA_real_,
                      emptyBoot = NA_real_, time = t, base = NA_real_,
                      baseTime = NA_real_))
  }
  truth <- function(h) {
    suppressWarnings(getARL(h, cs$k, unname(res$p0), p1 = cs$p0, nRep = nCheck))$ARL
  }
  base <- if (old) {
    set.seed(1000003 * m + i)
    invisible(sample(length(cs$p0), m, TRUE, prob = cs$p0))
    tb <- system.time(rb <- suppressWarnings(
      hSearch(cs$k, reference = ref, arl0 = cs$arl0, pseudo = pseudo,
              nBoot = 200, nFit = 200, nRepBoot = 1000,
              progress = FALSE)))[["elapsed"]]
    list(adjusted = truth(rb$h), time = tb)
  } else list(adjusted = NA_real_, time = NA_real_)
  data.frame(adjusted = truth(res$h), plugin = truth(res$hPlugin),
             atEstimate = res$arl0, emptyBoot = res$emptyBoot, time = t,
             base = base$adjusted, baseTime = base$time)
}

cat(sprintf(paste0("adjusted hSearch(reference = ) at its defaults against the plug-in ",
                   "limit; %d reference samples per case, true ARL0 by getARL with %d ",
                   "runs, coverage 0.9\n\n"), nSamples, nCheck))
cat(sprintf("%-9s %5s %5s | %7s %5s %6s %7s | %7s %6s %7s | %6s %6s%s\n", "case",
            "m", "n", "cover", "(SE)", ">=90%", "median", "plug-in", ">=90%", "median",
            "s/des", "empty",
            if (old) sprintf(" | %7s %7s %6s %6s", "base", "median", "s/des", "ratio") else ""))
for (cs in cases) {
  for (m in cs$m) {
    if (!grepl(only, paste(cs$name, m))) next
    rows <- parallel::mclapply(seq_len(nSamples), function(i) one(cs, m, i),
                               mc.cores = cores)
    bad <- vapply(rows, inherits, NA, "try-error")
    if (any(bad)) stop(rows[bad][[1L]])
    r <- do.call(rbind, rows)
    refused <- sum(is.na(r$adjusted))
    r <- r[!is.na(r$adjusted), ]
    cover <- mean(r$adjusted >= cs$arl0)
    cat(sprintf("%-9s %5d %5d | %7.3f %5.3f %6.3f %6.2fx | %7.3f %6.3f %6.2fx | %6.2f %6.1f%s%s\n",
                cs$name, m, nrow(r), cover, sqrt(cover * (1 - cover) / nrow(r)),
                mean(r$adjusted >= 0.9 * cs$arl0), median(r$adjusted) / cs$arl0,
                mean(r$plugin >= cs$arl0), mean(r$plugin >= 0.9 * cs$arl0),
                median(r$plugin) / cs$arl0, mean(r$time), mean(r$emptyBoot),
                if (refused > 0L) sprintf("  (%d refused)", refused) else "",
                if (old) sprintf(" | %7.3f %6.2fx %6.2f %6.2f", mean(r$base >= cs$arl0),
                                 median(r$base) / cs$arl0, mean(r$baseTime),
                                 mean(r$baseTime) / mean(r$time)) else ""))
  }
}
cat("\ncover: share of adjusted designs with true ARL0 >= target; >=90%: share >= 0.9 x target;\n",
    "median: median true ARL0 / target; s/des: seconds per adjusted design (one core);\n",
    "empty: bootstrap references per design with an empty category (of 1000); refused:\n",
    "designs whose raised target lies beyond the reach of the runs' cap (not counted in n);\n",
    "base: coverage, median and seconds of the baseline (every one of 200 replicates simulated\n",
    "with 1000 runs), ratio: its seconds over the default's.\n", sep = "")
