# Coverage of the adjusted designs at large targets, on the cycles (their
# default there): hSearch(reference = ) from references of m = 300
# observations (d = 5, p0 = (.3, .25, .2, .15, .1), k = 0.5) at arl0 = 5000
# and 10^4, and hSearch(model = ) from a logistic risk model (d = 2, 300
# reference cases, 40 chart cases, k = 0.5) at arl0 = 5000, at their
# defaults (coverage 0.9). The true in-control ARL of each design (its chart
# against the true law) from long whole runs, cap 100 x target (no run
# reaches it), nCheck runs. Printed: the share of designs whose true ARL is
# at least the target (binomial SE), the median true ARL / target, the
# plug-in limit's share, seconds per design (one core each).
#
#   make install && R_LIBS=$PWD/.lib Rscript --vanilla bench/cycles-coverage.R \
#     [samples=100] [cores=8] [nCheck=1500] [cases=ref5000,ref10000,risk5000]
args <- commandArgs(trailingOnly = TRUE)
opt <- list(samples = "100", cores = "8", nCheck = "1500",
            cases = "ref5000,ref10000,risk5000")
for (a in args) {
  kv <- strsplit(a, "=", fixed = TRUE)[[1L]]
  opt[[kv[1L]]] <- kv[2L]
}
suppressPackageStartupMessages(library(dorvik))
ns <- asNamespace("dorvik")
nSamples <- as.integer(opt$samples); cores <- as.integer(opt$cores)
nCheck <- as.integer(opt$nCheck)
cases <- strsplit(opt$cases, ",")[[1L]]

trueARL <- function(h, k, chart, law, target, seed) {
  set.seed(seed)
  m <- ns$.runLengthsAt(h, k, chart, law, 0L, nCheck, 1L, as.integer(100 * target))
  mean(m)
}

p0 <- c(.3, .25, .2, .15, .1)
refCase <- function(target) function(r) {
  set.seed(7000 + r)
  ref <- factor(sample(seq_along(p0), 300, TRUE, prob = p0), levels = seq_along(p0))
  t0 <- proc.time()[["elapsed"]]
  des <- tryCatch(suppressWarnings(hSearch(k = 0.5, reference = ref, arl0 = target,
                                           progress = FALSE)),
                  dorvikUnreachable = function(e) NULL)
  took <- proc.time()[["elapsed"]] - t0
  if (is.null(des)) return(c(adjusted = NA, plugin = NA, time = took, cycles = NA))
  chart <- unname(des$p0)
  c(adjusted = trueARL(des$h, 0.5, chart, p0, target, 1) / target,
    plugin = trueARL(des$hPlugin, 0.5, chart, p0, target, 2) / target,
    time = took, cycles = identical(des$method, "cycles"))
}

riskCase <- function(target) function(r) {
  set.seed(20261225)
  cases <- data.frame(x = stats::rnorm(40))
  truth <- function(x) { p <- plogis(-2 + x); cbind(alive = 1 - p, died = p) }
  set.seed(1000 + r)
  ref <- data.frame(x = stats::rnorm(300))
  ref$y <- as.integer(stats::runif(300) < truth(ref$x)[, 2L])
  model <- riskModel(ref, function(d) suppressWarnings(glm(y ~ x, binomial, data = d)),
                     function(f, cases) {
                       p <- predict(f, cases, type = "response")
                       cbind(alive = 1 - p, died = p)
                     }, cases = cases)
  t0 <- proc.time()[["elapsed"]]
  des <- tryCatch(suppressWarnings(hSearch(k = 0.5, arl0 = target, model = model,
                                           progress = FALSE)),
                  dorvikUnreachable = function(e) NULL)
  took <- proc.time()[["elapsed"]] - t0
  if (is.null(des)) return(c(adjusted = NA, plugin = NA, time = took, cycles = NA))
  judged <- ns$.caseMix(des$profiles, truth(cases$x))
  c(adjusted = trueARL(des$h, 0.5, judged$p0, judged$p1, target, 1) / target,
    plugin = trueARL(des$hPlugin, 0.5, judged$p0, judged$p1, target, 2) / target,
    time = took, cycles = identical(des$method, "cycles"))
}

all <- list(ref5000 = refCase(5000), ref10000 = refCase(1e4), risk5000 = riskCase(5000))
for (name in cases) {
  res <- do.call(rbind, parallel::mclapply(seq_len(nSamples), all[[name]], mc.cores = cores))
  ok <- !is.na(res[, "adjusted"])
  cov <- mean(res[ok, "adjusted"] >= 1)
  cat(sprintf(paste0("%s: %d designs (%d refused), on the cycles %d; coverage %.3f (SE %.3f), ",
                     "median true/target %.2f; plug-in coverage %.3f, median %.2f; ",
                     "%.1f s per design (median, max %.1f)\n"),
              name, sum(ok), sum(!ok), sum(res[ok, "cycles"] == 1), cov,
              sqrt(cov * (1 - cov) / sum(ok)), median(res[ok, "adjusted"]),
              mean(res[ok, "plugin"] >= 1), median(res[ok, "plugin"]),
              median(res[, "time"]), max(res[, "time"])))
}
