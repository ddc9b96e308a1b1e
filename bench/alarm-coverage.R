# Coverage of the false-alarm design from a reference, hSearch(reference =,
# within =, alpha =), next to its plug-in limit, in one run.
#
# For each case (a true p0, k, within, alpha, reference size m) many
# reference samples of m observations are drawn from the true p0; each gives
# the adjusted false-alarm design at its defaults (coverage 0.9) and its
# plug-in limit (the false-alarm search at the estimate as if it were the
# truth). The true P(RL <= within) of each chart (at the estimate, with its
# limit) comes from nCheck runs with the data from the true p0. Printed per
# case: the share of designs whose true probability is at most alpha (the
# achieved coverage, its binomial SE next to it), the share at most 1.1
# alpha, the median true probability over alpha, for both limits, and the
# seconds per adjusted design.
#   R_LIBS=.lib Rscript bench/alarm-coverage.R [samples [cores [nCheck]]]
#                                 (defaults 100, 4, 4000)
library(dorvik)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
nSamples <- if (length(args) >= 1L) args[1L] else 100
cores <- if (length(args) >= 2L) args[2L] else 4
nCheck <- if (length(args) >= 3L) args[3L] else 4000
ns <- asNamespace("dorvik")

cases <- list(
  list(name = "d3", p0 = c(.5, .3, .2), k = 0.2, within = 50, alpha = 0.1, m = c(200, 500)),
  list(name = "d5", p0 = c(.3, .25, .2, .15, .1), k = 1, within = 100, alpha = 0.1,
       m = c(200, 500)))

# The true P(RL <= within) of the chart `chart` at h: nCheck runs with the
# data from the true p0, each to h.
truth <- function(cs, chart, h) {
  runs <- ns$.runs(cs$k, chart, cs$p0, 0L, nCheck)
  runs$continue(h)
  ns$.alarmHits(ns$.curvePaths(runs$records(), nCheck), cs$within, h) / nCheck
}

one <- function(cs, m, i) {
  set.seed(1000003 * m + i)
  ref <- sample(length(cs$p0), m, TRUE, prob = cs$p0)
  if (length(unique(ref)) < length(cs$p0)) return(NULL)
  ref <- factor(ref, levels = seq_along(cs$p0))
  t <- system.time(res <- suppressWarnings(
    hSearch(cs$k, reference = ref, within = cs$within, alpha = cs$alpha,
            progress = FALSE)))[["elapsed"]]
  chart <- unname(res$p0)
  data.frame(adjusted = truth(cs, chart, res$h), plugin = truth(cs, chart, res$hPlugin),
             time = t)
}

cat(sprintf(paste0("false-alarm design from a reference, hSearch(reference =, within =, ",
                   "alpha =) at its defaults against the plug-in limit; %d reference ",
                   "samples per case, true P(RL <= within) from %d runs, coverage 0.9\n\n"),
            nSamples, nCheck))
cat(sprintf("%-4s %4s %5s %5s %5s | %6s %5s %6s %7s | %7s %6s %7s | %6s\n", "case", "k",
            "within", "alpha", "m", "cover", "(SE)", "<=1.1a", "median", "plug-in", "<=1.1a",
            "median", "s/des"))
for (cs in cases) {
  for (m in cs$m) {
    rows <- parallel::mclapply(seq_len(nSamples), function(i) one(cs, m, i),
                               mc.cores = cores)
    bad <- vapply(rows, inherits, NA, "try-error")
    if (any(bad)) stop(rows[bad][[1L]])
    r <- do.call(rbind, rows)
    cover <- mean(r$adjusted <= cs$alpha)
    cat(sprintf("%-4s %4s %5d %5s %5d | %6.3f %5.3f %6.3f %6.2fx | %7.3f %6.3f %6.2fx | %6.2f\n",
                cs$name, format(cs$k), cs$within, format(cs$alpha), m, cover,
                sqrt(cover * (1 - cover) / nrow(r)), mean(r$adjusted <= 1.1 * cs$alpha),
                median(r$adjusted) / cs$alpha, mean(r$plugin <= cs$alpha),
                mean(r$plugin <= 1.1 * cs$alpha), median(r$plugin) / cs$alpha, mean(r$time)))
  }
}
cat("\ncover: share of adjusted designs with true P(RL <= within) <= alpha; <=1.1a: share\n",
    "<= 1.1 alpha; median: median true probability / alpha; s/des: seconds per adjusted\n",
    "design (one core).\n", sep = "")
