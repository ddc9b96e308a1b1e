# Steps of the ARL at a rare category: the adjusted limit of
# hSearch(reference = ) where the target lies across a true step of the
# chart's statistic (one observation of a rare category from rest).
#
# For each case many references of m observations are drawn from the true
# p0; each gives the adjusted design at its defaults. The true in-control
# ARL of each chart (its estimate, its limit) comes from long whole runs of
# the true p0 (getARL(p1 = p0), nCheck runs). Where the returned limit sits
# on the piece just above a step (a true step of the design's curve at the
# estimate), the limit just below it is checked against the truth too.
# Printed per case: coverage (share of true ARL0 >= target, SE), the median
# true ARL0 / target, the designs at a step, those whose limit below the
# step covers, the median among those, the designs that took the limit
# below (after) and seconds per design.
#   R_LIBS=<lib> Rscript bench/steps.R [samples [cores [nCheck [case [out]]]]]
#   (defaults 100, 3, 3000, every case; out: an .rds of every row)
library(dorvik)
args <- commandArgs(trailingOnly = TRUE)
nSamples <- if (length(args) >= 1L) as.numeric(args[1L]) else 100
cores <- if (length(args) >= 2L) as.numeric(args[2L]) else 3
nCheck <- if (length(args) >= 3L) as.numeric(args[3L]) else 3000
only <- if (length(args) >= 4L) args[4L] else ""
out <- if (length(args) >= 5L) args[5L] else ""

cases <- list(
  list(name = "A", p0 = c(.4, .3, .18, .1, .02), k = .8, arl0 = 400, m = 800),
  list(name = "B", p0 = c(.55, .42, .03), k = .3, arl0 = 200, m = 800))

# The piece just below the returned limit's, when the latter begins at a
# true step (an atom) of the curve: its middle.
below <- function(res) {
  cv <- res$curve
  j <- max(which(cv$h <= res$h))
  if (j < 2L || !isTRUE(cv$atom[j])) return(NA_real_)
  lo <- cv$h[j - 1L]
  lo + (cv$h[j] - lo) / 2
}

one <- function(cs, i) {
  set.seed(70001 * match(cs$name, c("A", "B")) + i)
  ref <- factor(sample(length(cs$p0), cs$m, TRUE, prob = cs$p0),
                levels = seq_along(cs$p0))
  if (length(unique(ref)) < length(cs$p0)) return(NULL)
  t <- system.time(res <- tryCatch(suppressWarnings(
    hSearch(cs$k, reference = ref, arl0 = cs$arl0, progress = FALSE)),
    error = function(e) e))[["elapsed"]]
  if (inherits(res, "error")) {
    return(data.frame(trueAllow = NA_real_, true = NA_real_, trueBelow = NA_real_, atStep = NA,
                      took = NA, time = t, plugin = NA_real_, below = NA_real_,
                      bound = NA_real_, allowance = NA_real_))
  }
  truth <- function(h) {
    if (is.na(h)) return(NA_real_)
    suppressWarnings(getARL(h, cs$k, unname(res$p0), p1 = cs$p0, nRep = nCheck))$ARL
  }
  hb <- below(res)
  took <- isTRUE(res[["step"]]$taken)
  if (took) hb <- res[["step"]]$hAbove   # the limit above, for the comparison
  st <- res[["step"]]
  # The allowance named as moving the step off the target: its own
  # adjusted design on the same reference, and that chart's true ARL0.
  trueAllow <- NA_real_
  if (!is.null(st$allowance)) {
    ra <- tryCatch(suppressWarnings(hSearch(st$allowance$k, reference = ref, arl0 = cs$arl0,
                                            progress = FALSE)), error = function(e) NULL)
    if (!is.null(ra)) {
      trueAllow <- suppressWarnings(getARL(ra$h, ra$k, unname(ra$p0), p1 = cs$p0,
                                           nRep = nCheck))$ARL
    }
  }
  data.frame(trueAllow = trueAllow, true = truth(res$h), trueBelow = truth(hb), atStep = !is.na(hb),
             took = took, time = t, plugin = truth(res$hPlugin),
             below = if (is.null(st)) NA_real_ else st$below,
             bound = if (is.null(st$bound)) NA_real_ else st$bound,
             allowance = if (is.null(st$allowance)) NA_real_ else st$allowance$k)
}

cat(sprintf("hSearch(reference = ) at its defaults, %d references per case, true ARL0 from %d whole runs of the true p0\n\n",
            nSamples, nCheck))
cat(sprintf("%-4s %5s %4s | %6s %5s %7s | %6s %6s %7s %5s | %7s %6s | %6s %7s %7s\n", "case", "m", "n",
            "cover", "(SE)", "median", "atStep", "below", "med(b)", "took", "plug-in", "s/des",
            "named", "k cover", "median"))
rows <- list()
for (cs in cases) {
  if (!grepl(only, cs$name)) next
  r <- do.call(rbind, parallel::mclapply(seq_len(nSamples), function(i) one(cs, i),
                                         mc.cores = cores))
  r$case <- cs$name
  rows[[cs$name]] <- r
  ok <- !is.na(r$true)
  cover <- mean(r$true[ok] >= cs$arl0)
  # "below covers": at a step, the other limit (below the step) has true ARL0 >= target
  bc <- ok & r$atStep & ((r$took & r$true >= cs$arl0) | (!r$took & r$trueBelow >= cs$arl0))
  al <- ok & !is.na(r$trueAllow)
  cat(sprintf("%-4s %5d %4d | %6.3f %5.3f %6.2fx | %6d %6d %6.2fx %5d | %6.2fx %6.1f | %6d %7.3f %6.2fx\n",
              cs$name, cs$m, sum(ok), cover, sqrt(cover * (1 - cover) / sum(ok)),
              median(r$true[ok]) / cs$arl0, sum(r$atStep[ok]), sum(bc),
              if (any(bc)) median(r$true[bc]) / cs$arl0 else NA, sum(r$took[ok]),
              median(r$plugin[ok]) / cs$arl0, mean(r$time), sum(al),
              if (any(al)) mean(r$trueAllow[al] >= cs$arl0) else NA,
              if (any(al)) median(r$trueAllow[al]) / cs$arl0 else NA))
}
cat("\ncover: share with true ARL0 >= target; median: median true ARL0 / target; atStep: designs whose\n",
    "limit (before the check) sits just above a true step; below: of those, the ones whose limit just\n",
    "below the step has true ARL0 >= target; med(b): median true ARL0 / target of the returned limits\n",
    "among those; took: designs that returned the limit below the step; s/des: seconds per design;\n",
    "named: designs that named an allowance moving the step off the target; k cover, median: the\n",
    "coverage and median true ARL0 / target of the adjusted design at that allowance.\n", sep = "")
if (nzchar(out)) saveRDS(do.call(rbind, rows), out)
