# The cycle estimator (?"dorvik-cycles") against whole runs:
# - agree: a table of cases (d 2 to 10, n = 1 and 5, a rare category, a
#   case mix, k small and large, ARL 200 to 20,000): the cycles' ARL at an
#   h against long whole runs whose cap no run reaches (z in SEs);
# - coverage: the 95% intervals of one case over `seeds` seeds, against the
#   whole runs' value (their own SE added in quadrature is reported);
# - cost: hSearch() at equal relative SE (nRep = 10^4, relative SE about 1%)
#   on the cycles (this build) against whole runs with maxRL raised (the
#   baseline library, the same as method = "runs"), at arl0 = 370, 10^4,
#   10^5, and the cycles at 10^6; time on one core and time points simulated.
#
#   make install && R_LIBS=$PWD/.lib Rscript --vanilla bench/cycles.R \
#     [parts=agree,coverage,cost] [baseline=/work/baseline/.lib] [cores=6] [seeds=100]
args <- commandArgs(trailingOnly = TRUE)
opt <- list(parts = "agree,coverage,cost", baseline = "/work/baseline/.lib",
            cores = "6", seeds = "100")
for (a in args) {
  kv <- strsplit(a, "=", fixed = TRUE)[[1L]]
  opt[[kv[1L]]] <- kv[2L]
}
parts <- strsplit(opt$parts, ",")[[1L]]
cores <- as.integer(opt$cores)
suppressPackageStartupMessages(library(dorvik))
ns <- asNamespace("dorvik")

# Long whole runs at h with the cap far past any run: nRep runs in chunks
# on `cores` forked processes, each chunk on its own seed.
longRuns <- function(h, k, p0, n, nRep, cap, seed) {
  chunks <- 16L
  per <- ceiling(nRep / chunks)
  parts <- parallel::mclapply(seq_len(chunks), function(i) {
    set.seed(seed + i)
    m <- ns$.runLengthsAt(h, k, p0, p0, 0L, per, as.integer(n), as.integer(cap))
    c(sum(as.double(m)), sum(as.double(m)^2), sum(m >= cap), length(m))
  }, mc.cores = cores)
  s <- Reduce(`+`, parts)
  a <- s[1] / s[4]
  list(ARL = a, SE = sqrt((s[2] / s[4] - a^2) / s[4]), capped = s[3], runs = s[4])
}

mix4 <- ns$.caseMix(rbind(c(.5, .3, .2), c(.6, .3, .1), c(.8, .15, .05),
                          c(.7, .2, .1)))$p0
cases <- list(
  list(name = "d=2, rare .05, k=1", k = 1, p0 = c(.95, .05), n = 1, arl = 200),
  list(name = "d=3, k=.5", k = .5, p0 = c(.5, .3, .2), n = 1, arl = 5000),
  list(name = "d=5 equal, k=.5", k = .5, p0 = rep(.2, 5), n = 1, arl = 20000),
  list(name = "d=5, n=5, k=2", k = 2, p0 = c(.3, .25, .2, .15, .1), n = 5, arl = 1000),
  list(name = "d=10, rare .02, k=1", k = 1, p0 = c(rep(.98 / 9, 9), .02), n = 1, arl = 2000),
  list(name = "case mix of 4, k=.5", k = .5, p0 = mix4, n = 1, arl = 3000),
  list(name = "d=3, rare .03, k=1", k = 1, p0 = c(.72, .25, .03), n = 1, arl = 10000),
  list(name = "d=4, small k=.1", k = .1, p0 = rep(.25, 4), n = 1, arl = 500),
  list(name = "d=2, n=5, k=3", k = 3, p0 = c(.9, .1), n = 5, arl = 20000))

hOf <- function(cs, seed) {
  set.seed(seed)
  s <- ns$.hSearchSetup(k = cs$k, p0 = cs$p0, arl0 = cs$arl, nRep = 2500, n = cs$n,
                        maxRL = .Machine$integer.max - 1L)
  ns$.hSearchCycles(s)$h
}

if ("agree" %in% parts) {
  cat("== agreement: cycles (relative SE 1%) against long whole runs ==\n")
  rows <- lapply(seq_along(cases), function(i) {
    cs <- cases[[i]]
    h <- hOf(cs, 100 + i)
    set.seed(200 + i)
    t0 <- proc.time()[["elapsed"]]
    e <- ns$.arlCycles(h, cs$k, cs$p0, cs$p0, cs$n, relSE = 0.01)
    tc <- proc.time()[["elapsed"]] - t0
    runs <- if (cs$arl <= 5000) 40000 else 16000
    t0 <- proc.time()[["elapsed"]]
    w <- longRuns(h, cs$k, cs$p0, cs$n, runs, 100 * cs$arl, 300 + i)
    tw <- proc.time()[["elapsed"]] - t0
    z <- (e$ARL - w$ARL) / sqrt(e$SE^2 + w$SE^2)
    data.frame(case = cs$name, h = signif(h, 6), cycles = signif(e$ARL, 6),
               SE = signif(e$SE, 3), runs = signif(w$ARL, 6), runsSE = signif(w$SE, 3),
               capped = w$capped, z = round(z, 2), cyclesObs = e$nObs,
               runsObs = signif(w$ARL * w$runs, 3), cyclesSec = round(tc, 2),
               runsSecOn = round(tw, 1))
  })
  tab <- do.call(rbind, rows)
  print(tab, row.names = FALSE)
  cat(sprintf("within 3 SE: %d of %d; max |z| %.2f\n", sum(abs(tab$z) < 3), nrow(tab),
              max(abs(tab$z))))
}

if ("coverage" %in% parts) {
  cs <- cases[[2L]]
  nSeeds <- as.integer(opt$seeds)
  cat(sprintf("== coverage: %s, %d seeds ==\n", cs$name, nSeeds))
  h <- hOf(cs, 102)
  w <- longRuns(h, cs$k, cs$p0, cs$n, 160000, 100 * cs$arl, 900)
  est <- parallel::mclapply(seq_len(nSeeds), function(s) {
    set.seed(5000 + s)
    e <- ns$.arlCycles(h, cs$k, cs$p0, cs$p0, cs$n, relSE = 0.01)
    c(e$ARL, e$SE)
  }, mc.cores = cores)
  est <- do.call(rbind, est)
  cover <- mean(abs(est[, 1] - w$ARL) <= qnorm(0.975) * est[, 2])
  cat(sprintf(paste0("h = %.6g, whole runs %.2f (SE %.2f, %d runs, %d capped); cycles mean ",
                     "%.2f (SE of the mean %.2f), mean SE %.2f, SD %.2f\n"),
              h, w$ARL, w$SE, w$runs, w$capped, mean(est[, 1]),
              sd(est[, 1]) / sqrt(nSeeds), mean(est[, 2]), sd(est[, 1])))
  cat(sprintf("95%% intervals cover the whole runs' value in %.3f of %d (binomial SE %.3f)\n",
              cover, nSeeds, sqrt(cover * (1 - cover) / nSeeds)))
}

if ("cost" %in% parts) {
  cat("== cost of hSearch() at nRep = 10^4 (one core) ==\n")
  p0 <- rep(.2, 5)
  one <- function(lib, arl0, method) {
    code <- sprintf(paste0(
      "suppressPackageStartupMessages(library(dorvik, lib.loc = '%s')); set.seed(1); ",
      "t <- system.time(s <- hSearch(k = .5, p0 = rep(.2, 5), arl0 = %s, ",
      "progress = FALSE%s))[['elapsed']]; ",
      "cat(t, s$h, s$arl0, s$SE, s$nObs, '\\n')"),
      lib, format(arl0, scientific = FALSE),
      if (method == "cycles") ", method = 'cycles'" else
        sprintf(", maxRL = %d", as.integer(20 * max(arl0, 1250))))
    out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)),
                   stdout = TRUE)
    as.numeric(strsplit(trimws(out[length(out)]), " +")[[1L]])
  }
  here <- .libPaths()[1L]
  rows <- list()
  for (a in c(370, 1e4, 1e5)) {
    r <- one(opt$baseline, a, "runs")
    cy <- one(here, a, "cycles")
    rows[[length(rows) + 1L]] <- data.frame(
      arl0 = a, runsSec = r[1], runsObs = r[5], runsRelSE = signif(r[4] / r[3], 3),
      cyclesSec = cy[1], cyclesObs = cy[5], cyclesRelSE = signif(cy[4] / cy[3], 3),
      timeRatio = round(r[1] / cy[1], 1), obsRatio = round(r[5] / cy[5], 1))
  }
  cy <- one(here, 1e6, "cycles")
  rows[[length(rows) + 1L]] <- data.frame(
    arl0 = 1e6, runsSec = NA, runsObs = NA, runsRelSE = NA, cyclesSec = cy[1],
    cyclesObs = cy[5], cyclesRelSE = signif(cy[4] / cy[3], 3), timeRatio = NA, obsRatio = NA)
  tab <- do.call(rbind, rows)
  print(tab, row.names = FALSE)
  cat(sprintf(paste0("growth from arl0 = 370 to 10^5: whole runs %.0fx, cycles %.1fx, ",
                     "auto (runs at 370, cycles at 10^5) %.1fx\n"),
              tab$runsSec[3] / tab$runsSec[1], tab$cyclesSec[3] / tab$cyclesSec[1],
              tab$cyclesSec[3] / tab$runsSec[1]))
}
