# The searches on ARL curves next to the probe-by-probe searches they
# replaced (bench/old-search.R), in one run on the same machine.
#
# hSearch: for d = 5 and 10 equal categories, k = 0.05 ... 0.75 x (d - 1),
# arl0 = 200 and 370 and several seeds: the observations a search simulates
# (in units of arl0 x nRep) and the relative error of the in-control ARL at
# the h it returns, checked by an independent getARL() with 10 x nRep runs.
# Then kSearch with the default grid (time, both searches, at the given nRep
# and at the default 10000), and the two examples that misled the old
# searches.
#   R_LIBS=.lib Rscript bench/search.R [nRep [seeds]]     (defaults 2000, 3)
library(dorvik)
old <- new.env(parent = asNamespace("dorvik"))
sys.source(file.path("bench", "old-search.R"), envir = old)

args <- as.numeric(commandArgs(trailingOnly = TRUE))
nRep <- if (length(args) >= 1L) args[1L] else 2000
seeds <- if (length(args) >= 2L) args[2L] else 3
elapsed <- function(expr) system.time(expr, gcFirst = FALSE)[["elapsed"]]

cat(sprintf("hSearch, nRep = %d, %d seeds per case; check: getARL with %d runs\n",
            nRep, seeds, 10 * nRep))
cat("cost = observations / (arl0 x nRep); err = check / arl0 - 1\n\n")
cat(sprintf("%3s %6s %5s | %7s %8s %7s %s | %7s %8s %7s %s\n", "d", "k", "arl0",
            "curve", "mean|err|", "steps", "", "probes", "mean|err|", "flagged", ""))
rows <- list()
cases <- expand.grid(frac = c(0.05, 0.2, 0.5, 0.75), d = c(5, 10), arl0 = c(200, 370))
for (i in seq_len(nrow(cases))) {
  d <- cases$d[i]; k <- cases$frac[i] * (d - 1); arl0 <- cases$arl0[i]
  p0 <- rep(1 / d, d)
  for (s in seq_len(seeds)) {
    seed <- 100000 * i + s
    for (method in c("curve", "probes")) {
      search <- if (method == "curve") hSearch else old$hSearch
      set.seed(seed)
      t <- elapsed(res <- suppressWarnings(search(k, p0, arl0 = arl0, nRep = nRep,
                                                   progress = FALSE)))
      set.seed(seed + 7)
      check <- suppressWarnings(getARL(res$h, k, p0, nRep = 10 * nRep))
      rows[[length(rows) + 1L]] <- data.frame(
        case = i, d = d, k = k, arl0 = arl0, method = method,
        cost = res$nObs / (arl0 * nRep), err = check$ARL / arl0 - 1,
        exact = res$exact, seconds = t,
        ratio = if (!is.null(res$arlBelow) && !res$exact) res$arl0 / arl0 else NA)
    }
  }
}
all <- do.call(rbind, rows)
for (i in unique(all$case)) {
  a <- all[all$case == i & all$method == "curve", ]
  b <- all[all$case == i & all$method == "probes", ]
  cat(sprintf("%3d %6.3f %5g | %7.2f %8.4f %7d   | %7.2f %8.4f %7d\n", a$d[1], a$k[1],
              a$arl0[1], mean(a$cost), mean(abs(a$err)), sum(!a$exact),
              mean(b$cost), mean(abs(b$err)), sum(!b$exact)))
}
smooth <- all$case %in% unique(all$case[all$method == "curve" & all$exact])
summ <- function(m, sel) {
  x <- all[all$method == m & sel, ]
  sprintf("cost mean %.2f (max %.2f), mean |err| %.4f, %.1f s per search",
          mean(x$cost), max(x$cost), mean(abs(x$err)), mean(x$seconds))
}
noStep <- !(all$case %in% unique(all$case[!all$exact]))
cat("\nCases without a step near the target (", sum(noStep) / 2, "searches each ):\n")
cat("  curve: ", summ("curve", noStep), "\n")
cat("  probes:", summ("probes", noStep), "\n")
st <- all[all$method == "curve" & !all$exact, ]
if (nrow(st) > 0L) {
  cat(sprintf("Across true steps (curve): %d searches, cost / step ratio mean %.2f (max %.2f)\n",
              nrow(st), mean(st$cost / st$ratio), max(st$cost / st$ratio)))
}

cat("\nkSearch, default grid, d = 5, p1 = (0.4, 0.15, 0.15, 0.15, 0.15), arl0 = 370\n")
p0 <- rep(0.2, 5); p1 <- c(0.4, 0.15, 0.15, 0.15, 0.15)
set.seed(5); invisible(suppressWarnings(kSearch(p0, p1, nRep = 200, progress = FALSE)))
set.seed(5); invisible(suppressWarnings(old$kSearch(p0, p1, nRep = 200, progress = FALSE)))
for (n in unique(c(nRep, 10000))) {
  tNew <- tOld <- oNew <- oOld <- numeric(0)
  for (s in 1:2) {
    set.seed(s); tNew[s] <- elapsed(kn <- suppressWarnings(kSearch(p0, p1, nRep = n, progress = FALSE)))
    set.seed(s); tOld[s] <- elapsed(ko <- suppressWarnings(old$kSearch(p0, p1, nRep = n, progress = FALSE)))
    oNew[s] <- kn$nObs; oOld[s] <- ko$nObs
  }
  cat(sprintf(paste0("  nRep = %5d: curve %.2f s, probes %.2f s: time ratio %.2f ",
                     "(observations %.2f); best k %.3f vs %.3f\n"),
              n, mean(tNew), mean(tOld), sum(tNew) / sum(tOld), sum(oNew) / sum(oOld),
              kn$k, ko$k))
}
cat("\nThe examples\n")
set.seed(1)
ex1 <- suppressWarnings(kSearch(c(.9, .1), c(.8, .2), nRep = 2000, progress = FALSE))
cat(sprintf("  kSearch(c(.9, .1), c(.8, .2)): best k = %g, arl0 there %.1f (target 370); min arl0 over the grid %.1f\n",
            ex1$k, ex1$arl0, min(ex1$history$arl0, na.rm = TRUE)))
set.seed(1)
ex2 <- withCallingHandlers(
  hSearch(k = 1, p0 = rep(.2, 5), arl0 = 100, nRep = 200, tol = 0.01, progress = FALSE),
  warning = function(w) { cat("  warning:", conditionMessage(w), "\n"); invokeRestart("muffleWarning") })
cat(sprintf("  hSearch(k = 1, d = 5, arl0 = 100, nRep = 200, tol = 0.01): h = %.4f, arl0 %.2f, status %s\n",
            ex2$h, ex2$arl0, ex2$status))
set.seed(1)
ex3 <- suppressWarnings(hSearch(1, rep(1/3, 3), arl0 = 370, nRep = nRep, progress = FALSE))
cat(sprintf("  hSearch(k = 1, d = 3, arl0 = 370): h = %.6f, arl0 %.1f (below the step %.1f), status %s, cost %.2f\n",
            ex3$h, ex3$arl0, ex3$arlBelow, ex3$status, ex3$nObs / (370 * nRep)))
set.seed(1)
ex4 <- suppressWarnings(hSearch(0.5, c(.99, .01), arl0 = 370, nRep = nRep, progress = FALSE))
cat(sprintf("  hSearch(0.5, c(.99, .01), arl0 = 370): h = %.4f, arl0 %.1f, below %.1f, status %s, levels %d\n",
            ex4$h, ex4$arl0, ex4$arlBelow, ex4$status, ex4$nProbes))
