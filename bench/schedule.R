# A known schedule (schedule()): cost per simulated time point of its runs
# against the fixed-p0 design with the same n and maxRL = T, side by side in
# one run; and its P(RL <= T) against a plain-R simulation of the schedule
# (rmultinom per period, the chart's statistic in R), with SEs and the time
# per run of each (10^4 plain-R runs). d = 3, T = 52 weekly periods, a seasonal p0 and n from 20
# to 40 per period (the fixed design at the mean row and n = 30); 20000
# runs continued to h = 12; the median of 5 repeats.
#   Rscript bench/schedule.R     (with dorvik installed, e.g. R_LIBS=.lib)
library(dorvik)
ns <- asNamespace("dorvik")

elapsed <- function(expr) system.time(expr, gcFirst = TRUE)[["elapsed"]]
repeats <- 5
k <- 2; h <- 12; nRep <- 20000L
week <- 1:52
severe <- 0.10 + 0.04 * cos(2 * pi * week / 52)
P <- cbind(mild = 0.7 - severe, moderate = 0.3, severe = severe)
n <- round(30 + 10 * sin(2 * pi * week / 52))
s <- schedule(P, n)

perStep <- function(law, size = 1L, maxRL = 25001L) {
  one <- function(r) {
    set.seed(r)
    rs <- ns$.runsNew(k, law, law, 0L, nRep, size, maxRL)
    run <- elapsed(steps <- ns$.runsContinue(rs, h))
    1e9 * run / steps
  }
  stats::median(vapply(seq_len(repeats), one, 0))
}
fixed <- perStep(colMeans(P), 30L, 52L)
sched <- perStep(s)
cat(sprintf("%-34s %10s %7s\n", "design", "ns / step", "ratio"))
cat(sprintf("%-34s %10.1f %7.2f\n", "fixed p0, n = 30, maxRL = 52", fixed, 1))
cat(sprintf("%-34s %10.1f %7.2f\n", "schedule, T = 52, n = 20 to 40", sched, sched / fixed))

# The plain-R simulation of the schedule.
runR <- function() {
  E <- O <- numeric(ncol(P))
  for (t in seq_len(nrow(P))) {
    p <- P[t, ]
    g <- as.vector(stats::rmultinom(1, n[t], p))
    e <- n[t] * p
    u <- ((O - E) + g) - e
    q <- Reduce(`+`, (u * u) / (E + e), accumulate = FALSE, 0)
    if (q <= k) { E <- O <- numeric(length(p)); y <- 0 } else {
      r <- (q - k) / q; E <- (E + e) * r; O <- (g + O) * r; y <- q - k
    }
    if (y > h) return(t)
  }
  nrow(P) + 1L
}
set.seed(1)
tEngine <- elapsed(cv <- arlCurve(k, s, hMax = h, nRep = nRep))
pe <- pRunLength(cv, within = c(13, 52), h = h)
nR <- 10000L
set.seed(2)
tR <- elapsed(rl <- vapply(seq_len(nR), function(i) runR(), 0))
pr <- vapply(c(13, 52), function(m) mean(rl <= m), 0)
cat(sprintf("\n%-10s %8s %8s %8s %8s %8s\n", "P(RL <= m)", "engine", "SE",
            "plain R", "SE", "z"))
for (i in 1:2) {
  se <- sqrt(pr[i] * (1 - pr[i]) / nR)
  cat(sprintf("m = %-6d %8.4f %8.4f %8.4f %8.4f %8.2f\n", pe$m[i], pe$P[i], pe$SE[i],
              pr[i], se, (pe$P[i] - pr[i]) / sqrt(pe$SE[i]^2 + se^2)))
}
cat(sprintf("\ntime per run: engine %.2f us, plain R %.1f us (ratio %.0f)\n",
            1e6 * tEngine / nRep, 1e6 * tR / nR, (tR / nR) / (tEngine / nRep)))

# The same seed in both: the engine's runs are the plain-R runs, draw for
# draw (every sample here comes from rmultinom).
set.seed(3)
a <- runLengths(arlCurve(k, s, hMax = h, nRep = 2000), h = h)$lengths
set.seed(3)
b <- vapply(1:2000, function(i) runR(), 0)
cat(sprintf("same seed, 2000 runs: %d of them differ between engine and plain R\n",
            sum(a != b)))
