# Coverage of the limit of hSearch(model = riskModel()) (adjusted for a risk
# model fitted to reference cases) next to the plug-in limit (the search on
# the fitted profiles as if they were the truth), in one run.
#
# Two simulated risk models: a logistic one (d = 2, glm binomial, one risk
# factor) and a multinomial one (d = 3, nnet::multinom, one risk factor).
# For each, many reference samples of N cases are drawn from the true model;
# each gives the adjusted design at its defaults for a model (coverage 0.9,
# nBoot 200 refits, nRepBoot 300 runs each, nRep 10000) and its plug-in
# limit. The chart's cases are M fixed cases (the case mix it will see).
# The true in-control ARL of each chart (judging every case against the
# profiles of its own fit, with its limit) is getARL() with the data from
# the cases' true profiles, nCheck runs. Printed per model: the share of
# designs whose true ARL0 is at least the target (the achieved coverage; its
# binomial SE next to it), the share at least 90% of the target, the median
# true ARL0 over the target, for both limits, and the time per design.
#   R_LIBS=.lib Rscript bench/riskmodel-coverage.R [samples [cores [nCheck [model]]]]
#                     (defaults 100, 4, 3000, both models; model
#                      "logistic" or "multinomial")
library(dorvik)
args <- commandArgs(trailingOnly = TRUE)
nSamples <- if (length(args) >= 1L) as.numeric(args[1L]) else 100
cores <- if (length(args) >= 2L) as.numeric(args[2L]) else 4
nCheck <- if (length(args) >= 3L) as.numeric(args[3L]) else 3000
only <- if (length(args) >= 4L) args[4L] else ""

softmax <- function(eta) { e <- exp(eta - apply(eta, 1L, max)); e / rowSums(e) }

models <- list(
  logistic = list(
    N = 300, M = 40, k = 0.5, arl0 = 100, cats = c("alive", "died"),
    truth = function(x) { p <- plogis(-2 + x); cbind(alive = 1 - p, died = p) },
    fit = function(d) suppressWarnings(glm(y ~ x, binomial, data = d)),
    predict = function(f, cases) {
      p <- predict(f, cases, type = "response")
      cbind(alive = 1 - p, died = p)
    },
    draw = function(P) as.integer(stats::runif(nrow(P)) < P[, 2L])),
  multinomial = list(
    N = 400, M = 40, k = 0.5, arl0 = 100, cats = c("low", "mid", "high"),
    truth = function(x) {
      P <- softmax(cbind(0, -0.5 + x, -1.5 + 0.8 * x))
      colnames(P) <- c("low", "mid", "high"); P
    },
    fit = function(d) nnet::multinom(y ~ x, data = d, trace = FALSE),
    predict = function(f, cases) {
      P <- predict(f, cases, type = "probs")
      if (is.null(dim(P))) P <- matrix(P, 1L, dimnames = list(NULL, names(P)))
      P
    },
    draw = function(P) factor(c("low", "mid", "high")[
      1L + rowSums(stats::runif(nrow(P)) > t(apply(P, 1L, cumsum))[, 1:2, drop = FALSE])],
      levels = c("low", "mid", "high"))))
if (nzchar(only)) models <- models[names(models) == only]
if (!requireNamespace("nnet", quietly = TRUE)) models$multinomial <- NULL

one <- function(mod, r) {
  set.seed(20261225)
  cases <- data.frame(x = stats::rnorm(mod$M))
  Ptrue <- mod$truth(cases$x)
  set.seed(1000 + r)
  ref <- data.frame(x = stats::rnorm(mod$N))
  ref$y <- mod$draw(mod$truth(ref$x))
  model <- riskModel(ref, mod$fit, mod$predict, cases = cases)
  t0 <- proc.time()[["elapsed"]]
  des <- tryCatch(suppressWarnings(hSearch(k = mod$k, arl0 = mod$arl0,
                                           model = model, progress = FALSE)),
                  dorvikUnreachable = function(e) NULL)
  took <- proc.time()[["elapsed"]] - t0
  if (is.null(des)) return(c(adjusted = NA, plugin = NA, time = took))
  true <- function(h) getARL(h, mod$k, p0 = des$profiles, p1 = Ptrue,
                             nRep = nCheck)$ARL / mod$arl0
  c(adjusted = true(des$h), plugin = true(des$hPlugin), time = took)
}

rows <- list()
for (name in names(models)) {
  mod <- models[[name]]
  res <- do.call(rbind, parallel::mclapply(seq_len(nSamples), function(r) one(mod, r),
                                           mc.cores = cores))
  ok <- !is.na(res[, "adjusted"])
  cov <- mean(res[ok, "adjusted"] >= 1)
  rows[[name]] <- data.frame(
    model = sprintf("%s d = %d, N = %d, M = %d, k = %s, arl0 = %s", name,
                    length(mod$cats), mod$N, mod$M, mod$k, mod$arl0),
    designs = sum(ok),
    coverage = sprintf("%.2f (%.2f)", cov, sqrt(cov * (1 - cov) / sum(ok))),
    share90 = round(mean(res[ok, "adjusted"] >= 0.9), 2),
    median = round(stats::median(res[ok, "adjusted"]), 2),
    plugin.coverage = round(mean(res[ok, "plugin"] >= 1), 2),
    plugin.median = round(stats::median(res[ok, "plugin"]), 2),
    s.per.design = round(stats::median(res[, "time"]), 2))
}
cat(sprintf("%d reference samples per model, true ARL0 by %d runs, coverage 0.9\n",
            nSamples, nCheck))
print(do.call(rbind, rows), row.names = FALSE, right = FALSE)
