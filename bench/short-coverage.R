# Where coverage falls short in small samples: two hard cases, each split by
# how the reference's rarest outcome fell against its expectation.
#
# - "guarantee": chartGuarantee() at coverage 0.9 for a chart with d = 6,
#   p0 = (.3, .22, .17, .14, .12, .05), k = 1 and h for an in-control ARL of
#   about 300 at the true p0, on references of m = 250: the share of
#   references whose true ARL is at least the lower bound.
# - "logistic": hSearch(model = ) for a logistic risk model (d = 2, one
#   risk factor, N = 300 reference cases, 40 chart cases, k = 0.3, arl0 =
#   100, as in bench/riskmodel-coverage.R but k = 0.3): the share of
#   designs whose true ARL0 is at least the target.
# Split by the reference's count of the rarest outcome (the category of
# 0.05; deaths) below its expectation (under) or at or above it (over): a
# bootstrap from the estimate sees the rarest outcome as often as the
# reference did, so where it was under-counted the replicates understate
# both how often it comes and what it does to the chart.
#   R_LIBS=<lib> Rscript bench/short-coverage.R [samples [cores [nCheck [case]]]]
#   (defaults 100, 3, 4000, both cases)
library(dorvik)
args <- commandArgs(trailingOnly = TRUE)
nSamples <- if (length(args) >= 1L) as.numeric(args[1L]) else 100
cores <- if (length(args) >= 2L) as.numeric(args[2L]) else 3
nCheck <- if (length(args) >= 3L) as.numeric(args[3L]) else 4000
only <- if (length(args) >= 4L) args[4L] else ""

split <- function(name, ok, under, note) {
  row <- function(g, x) {
    c <- mean(x)
    cat(sprintf("%-10s %-6s %4d | %6.3f %5.3f\n", name, g, length(x), c,
                sqrt(c * (1 - c) / length(x))))
  }
  row("all", ok)
  row("under", ok[under])
  row("over", ok[!under])
}
cat(sprintf("%d references per case, truth from %d runs at the true model\n\n", nSamples, nCheck))
cat(sprintf("%-10s %-6s %4s | %6s %5s\n", "case", "split", "n", "cover", "(SE)"))

if (grepl(only, "guarantee")) {
  p0 <- c(.3, .22, .17, .14, .12, .05)
  set.seed(1)
  h <- suppressWarnings(hSearch(1, p0, arl0 = 300, nRep = 20000, progress = FALSE))$h
  m <- 250
  r <- do.call(rbind, parallel::mclapply(seq_len(nSamples), function(i) {
    set.seed(50021 + i)
    ref <- factor(sample(6, m, TRUE, prob = p0), levels = 1:6)
    if (length(unique(ref)) < 6) return(NULL)
    g <- suppressWarnings(chartGuarantee(h, 1, reference = ref, progress = FALSE))
    set.seed(77 + i)
    true <- suppressWarnings(getARL(h, 1, unname(g$p0), p1 = p0, nRep = nCheck))$ARL
    data.frame(ok = true >= g$arl0[["bound"]], rare = sum(ref == 6))
  }, mc.cores = cores))
  split("guarantee", r$ok, r$rare < m * .05)
}

if (grepl(only, "logistic")) {
  truth <- function(x) { p <- plogis(-2 + x); cbind(alive = 1 - p, died = p) }
  fit <- function(d) suppressWarnings(glm(y ~ x, binomial, data = d))
  pred <- function(f, cases) {
    p <- predict(f, cases, type = "response")
    cbind(alive = 1 - p, died = p)
  }
  set.seed(20261225)
  cases <- data.frame(x = stats::rnorm(40))
  Ptrue <- truth(cases$x)
  N <- 300
  r <- do.call(rbind, parallel::mclapply(seq_len(nSamples), function(i) {
    set.seed(1000 + i)
    ref <- data.frame(x = stats::rnorm(N))
    P <- truth(ref$x)
    ref$y <- as.integer(stats::runif(N) < P[, 2L])
    model <- riskModel(ref, fit, pred, cases = cases)
    des <- tryCatch(suppressWarnings(hSearch(k = 0.3, arl0 = 100, model = model,
                                             progress = FALSE)),
                    dorvikUnreachable = function(e) NULL)
    if (is.null(des)) return(NULL)
    true <- getARL(des$h, 0.3, p0 = des$profiles, p1 = Ptrue, nRep = nCheck)$ARL
    # deaths against their expectation under the true model
    data.frame(ok = true >= 100, rare = sum(ref$y), expected = sum(P[, 2L]))
  }, mc.cores = cores))
  split("logistic", r$ok, r$rare < r$expected)
}
cat("\ncover: share of references whose true in-control ARL is at least the bound (guarantee) or\n",
    "the target (logistic); under/over: the rarest outcome's count below / at or above its\n",
    "expectation.\n", sep = "")
