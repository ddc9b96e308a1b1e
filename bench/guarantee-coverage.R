# Coverage of chartGuarantee(): the bounds for the true in-control ARL and
# the true P(RL <= within) of a chart in use, next to the plug-in values
# read as bounds, in one run.
#
# For each case (a true p0, a chart's k and h, within, reference size m)
# many reference samples of m observations are drawn from the true p0;
# each gives the chart at its estimate with the case's limit and its
# guarantee at the defaults (coverage 0.9). The chart's true ARL and
# P(RL <= within) come from nCheck runs of it with the data from the true
# p0. Printed per case: the share of references whose true ARL is at least
# the lower bound (one-sided coverage, binomial SE next to it), inside the
# two-sided interval, and at least the plug-in ARL (the baseline); the
# same for P(RL <= within) (at most the upper bound); the median bound
# over the true value; the seconds per guarantee. A second table sets the
# studentised two-sided intervals beside the plain ones they replace (A^
# over the interval replicates' own ratio quantiles, kept in the result as
# `ratioIntervalPlain`): coverage, the share missed on each side, and the
# median width (upper over lower end for the ARL, upper minus lower for
# P). A third shows the cause of the plain intervals' shortfall: over the
# references, how log(A^ / true ARL) moves with log A^, how the replicates'
# centre (their median log ratio) moves with it, and how far the scale of
# a replicate's own spread (from the second level) moves from the
# estimate's.
# The true values are simulated from a generator state of their own, so
# that they are the same whatever the guarantee drew before them; run with
# a library built before the studentised intervals, the script reads the
# plain interval as both (and no scales), which gives that build's figures
# and seconds on the same references and true values.
#   R_LIBS=.lib Rscript bench/guarantee-coverage.R [samples [cores [nCheck [cases]]]]
#     (defaults 100, 4, 4000, all cases; cases such as d3:200,d4:500)
library(dorvik)
args <- as.numeric(utils::head(commandArgs(trailingOnly = TRUE), 3L))
nSamples <- if (length(args) >= 1L) args[1L] else 100
cores <- if (length(args) >= 2L) args[2L] else 4
nCheck <- if (length(args) >= 3L) args[3L] else 4000
only <- commandArgs(trailingOnly = TRUE)[4L]
ns <- asNamespace("dorvik")

# h near an in-control ARL of 300 at the true p0.
cases <- list(
  list(name = "d3", p0 = c(.5, .3, .2), k = 0.5, h = 8.9, within = 200, m = c(200, 500)),
  list(name = "d4", p0 = c(.6, .2, .15, .05), k = 1, h = 18.5, within = 200,
       m = c(200, 500)))

# The true ARL and P(RL <= within) of the chart `chart` at h: nCheck runs
# with the data from the true p0, each to h.
truth <- function(cs, chart) {
  runs <- ns$.runs(cs$k, chart, cs$p0, 0L, nCheck)
  runs$continue(cs$h)
  c(ARL = runs$at(cs$h)$ARL,
    P = ns$.alarmHits(ns$.curvePaths(runs$records(), nCheck), cs$within, cs$h) / nCheck)
}

one <- function(cs, m, i) {
  set.seed(1000003 * m + i)
  ref <- sample(length(cs$p0), m, TRUE, prob = cs$p0)
  if (length(unique(ref)) < length(cs$p0)) return(NULL)
  ref <- factor(ref, levels = seq_along(cs$p0))
  t <- system.time(g <- suppressWarnings(
    chartGuarantee(cs$h, cs$k, reference = ref, within = cs$within,
                   progress = FALSE)))[["elapsed"]]
  set.seed(7001 * m + i)
  tr <- truth(cs, unname(g$p0))
  toP <- function(T) -expm1(-cs$within / T)
  AP <- cs$within / -log1p(-g$falseAlarm[["estimate"]])
  # the plain interval, as .guaranteeInterval() makes it (the one-sided
  # bound inside), in the scale of an ARL
  plain <- function(A, q, bound) c(max(1, min(A / q[["upper"]], bound)), max(1, A / q[["lower"]], bound))
  studentised <- !is.null(g$ratioIntervalPlain)
  qA <- if (studentised) g$ratioIntervalPlain else g$ratioInterval
  qP <- if (studentised) g$ratioIntervalPlainFalseAlarm else g$ratioIntervalFalseAlarm
  oA <- plain(g$arl0[["estimate"]], qA, g$arl0[["bound"]])
  oP <- plain(AP, qP, cs$within / -log1p(-g$falseAlarm[["bound"]]))
  data.frame(oldLo = oA[1L], oldHi = oA[2L], oldPLo = toP(oP[2L]), oldPHi = toP(oP[1L]),
             centre = median(log(g$bootInterval$ratio)),
             scaleLo = if (studentised) unname(quantile(g$student$scale, 0.05)) else NA,
             scaleHi = if (studentised) unname(quantile(g$student$scale, 0.95)) else NA,
             arl = tr[["ARL"]], arlPlug = g$arl0[["estimate"]], arlBound = g$arl0[["bound"]],
             arlLo = g$arl0[["lower"]], arlHi = g$arl0[["upper"]],
             p = tr[["P"]], pPlug = g$falseAlarm[["estimate"]],
             pBound = g$falseAlarm[["bound"]], pLo = g$falseAlarm[["lower"]],
             pHi = g$falseAlarm[["upper"]], time = t)
}

cat(sprintf(paste0("chartGuarantee() at its defaults (coverage 0.9) against the plug-in ",
                   "values; %d reference samples per case, true values from %d runs\n\n"),
            nSamples, nCheck))
cat(sprintf("%-4s %4s %5s %4s | %6s %5s %6s %7s %7s | %6s %5s %6s %7s %7s | %5s\n",
            "case", "h", "within", "m", "ARL>=b", "(SE)", "in 2s", "plug-in", "b/true",
            "P<=b", "(SE)", "in 2s", "plug-in", "b/true", "s/g"))
t0 <- proc.time()[["elapsed"]]
all <- list()
for (cs in cases) {
  for (m in cs$m) {
    if (!is.na(only) && !(paste0(cs$name, ":", m) %in% strsplit(only, ",")[[1L]])) next
    rows <- parallel::mclapply(seq_len(nSamples), function(i) one(cs, m, i),
                               mc.cores = cores)
    bad <- vapply(rows, inherits, NA, "try-error")
    if (any(bad)) stop(rows[bad][[1L]])
    r <- do.call(rbind, rows)
    all[[length(all) + 1L]] <- list(cs = cs, m = m, r = r)
    se <- function(c) sqrt(c * (1 - c) / nrow(r))
    ca <- mean(r$arl >= r$arlBound)
    cp <- mean(r$p <= r$pBound)
    cat(sprintf("%-4s %4s %5d %4d | %6.3f %5.3f %6.3f %7.3f %6.2fx | %6.3f %5.3f %6.3f %7.3f %6.2fx | %5.2f\n",
                cs$name, format(cs$h), cs$within, m, ca, se(ca),
                mean(r$arl >= r$arlLo & r$arl <= r$arlHi), mean(r$arl >= r$arlPlug),
                median(r$arlBound / r$arl), cp, se(cp),
                mean(r$p >= r$pLo & r$p <= r$pHi), mean(r$p <= r$pPlug),
                median(r$pBound / r$p), mean(r$time)))
  }
}
cat("\nARL>=b: share of references whose chart's true ARL is at least the lower bound\n",
    "(nominal 0.9); in 2s: share inside the two-sided 90% interval; plug-in: share at least\n",
    "the plug-in ARL (the baseline, read as a bound); b/true: median bound over the true\n",
    "value; P<=b etc.: the same for P(RL <= within) and its upper bound; s/g: seconds per\n",
    "guarantee (one core).\n", sep = "")

cat("\nTwo-sided 90% intervals: studentised (new) and plain (old), both read at the chart's\n",
    "own limit; cover: share inside, below/above: share of true values below the\n",
    "lower end / above the upper end (nominal 0.05 each), width: median upper / lower end\n",
    "(ARL) or upper - lower end (P), in brackets the widths that are not finite\n\n",
    sep = "")
cat(sprintf("%-4s %4s | %-27s %-27s | %-27s %-27s\n", "case", "m", "ARL new: cover below above width",
            "ARL old", "P new", "P old"))
# (a width that is not finite, an end at 0 or Inf, or NaN, is left out of
# the median and counted after it)
cell <- function(t, lo, hi, ratio = TRUE) {
  w <- if (ratio) hi / lo else hi - lo
  bad <- sum(!is.finite(w))
  sprintf("%5.3f %5.3f %5.3f %7.3f%s", mean(t >= lo & t <= hi), mean(t < lo), mean(t > hi),
          median(w[is.finite(w)]), if (bad > 0) sprintf(" (%d)", bad) else "")
}
for (a in all) {
  r <- a$r
  cat(sprintf("%-4s %4d | %-27s %-27s | %-27s %-27s\n", a$cs$name, a$m,
              cell(r$arl, r$arlLo, r$arlHi), cell(r$arl, r$oldLo, r$oldHi),
              cell(r$p, r$pLo, r$pHi, FALSE), cell(r$p, r$oldPLo, r$oldPHi, FALSE)))
}


cat("\nThe plain intervals' shortfall: cor(log A^, log A^/A) over the references (A the true\n",
    "ARL), cor(log A^, replicates' median log ratio), and the scale of a replicate's own\n",
    "spread over the estimate's (second level), median over the references of its 5% and\n",
    "95% points among the replicates\n\n", sep = "")
cat(sprintf("%-4s %4s | %14s %14s | %7s %7s\n", "case", "m", "cor(lA, lA/A)", "cor(lA, centre)",
            "scale5%", "scale95%"))
for (a in all) {
  r <- a$r
  cat(sprintf("%-4s %4d | %14.2f %14.2f | %7.2f %7.2f\n", a$cs$name, a$m,
              cor(log(r$arlPlug), log(r$arlPlug / r$arl)), cor(log(r$arlPlug), r$centre),
              median(r$scaleLo), median(r$scaleHi)))
}
cat(sprintf("\n%.0f s in all on %d cores\n", proc.time()[["elapsed"]] - t0, cores))
