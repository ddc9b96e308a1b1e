# hSearch(model = riskModel(...)): a limit for a risk-adjusted chart whose
# profiles come from a model fitted to reference cases, adjusted so that
# the chart's true in-control ARL is at least the target with probability
# `coverage` over the reference cases.
#
# A nonparametric bootstrap of the reference cases, in the scale of the
# in-control ARL at the fit, as for an estimated p0 (design-boot.R). With
# the fit's profiles P^ of the chart's cases standing in for the truth,
# each replicate resamples the reference cases (rows, with replacement),
# refits the model by the user's rule and predicts the cases' profiles P*.
# Its limit h* for the target when the chart judges against P* and the data
# follow P^ (one climb of nRepBoot runs on the case mix, chart P*, data P^
# row by row) is the limit that chart needs; the in-control ARL it shows at
# h* when the data follow its own profiles (chart and data P*) over the
# target is the replicate's ratio: how much higher than the target the ARL
# at the fit must be. The adjusted limit is where the plug-in curve (chart
# and data P^) reaches the target times the coverage quantile of the
# ratios. A fitted model has no few coordinates to fit the ratio on, so
# every replicate is simulated and the quantile is the replicates' own.

.checkRiskModel <- function(model) {
  if (!inherits(model, "dorvikRiskModel")) {
    .refuse("model", "be a risk model from riskModel()", model)
  }
}

# The bootstrap's settings with a risk model: every refit is simulated.
.riskBootSetup <- function(coverage, nBoot, nRepBoot) {
  b <- .bootSetup(coverage, nBoot, nRepBoot)
  b$nFit <- b$nBoot
  b
}

# The adjusted design for a checked search s at the fit's profiles P: the
# refits drawn from the generator as it stands, then the searches from the
# state after them. kSearch(model = ) runs it for every allowance from the
# same state, so that each gives what hSearch(k, model = ) gives.
.riskDesign <- function(s, model, P, b, update = NULL) {
  drawn <- .riskRefits(model, s, P, b$nBoot)
  .riskSearch(s, model, P, drawn, b, update)
}

# The bootstrap's refits: nBoot resamples of the reference cases' rows,
# each refitted and its profiles of the chart's cases predicted (a list of
# M x d matrices). A resample whose profiles give no chart (a probability
# 0, or one under which the allowance k never lets the chart signal), or
# whose refit lost a category (too rare to be drawn, its column missing
# from the predictions), is drawn again, as another reference would have
# been needed; redrawn counts how often, lost the refits of the latter
# kind. An error in the user's fit or predict is raised again with the
# refit it happened in.
.riskRefits <- function(model, s, P, nBoot) {
  N <- nrow(model$data)
  redrawn <- 0L
  lost <- 0L
  profiles <- vector("list", nBoot)
  for (i in seq_len(nBoot)) {
    for (round in 1:1000) {
      rows <- sample.int(N, N, replace = TRUE)
      what <- sprintf("refit %d of %d (on resampled reference cases)", i, nBoot)
      fitted <- .riskCall(model$fit(model$data[rows, , drop = FALSE]), "fit", what)
      Pb <- .riskRefitProfiles(model, .riskCall(model$predict(fitted, model$cases),
                                                "predict", what), P, what)
      if (is.null(Pb)) {
        lost <- lost + 1L
        redrawn <- redrawn + 1L
        # A refit that never keeps every category is not a rare one lost.
        if (lost == redrawn && lost >= 50L && i == 1L) {
          stop(sprintf(paste0(
            "'predict' returned fewer categories than the fit to all reference ",
            "cases (%d: %s) for each of the first %d refits on resampled cases; ",
            "the model's categories must not depend on the cases it is fitted to"),
            ncol(P), .catList(colnames(P)), lost), call. = FALSE)
        }
        next
      }
      low <- min(Pb)
      if (low > 0 && s$k < s$n * (1 - low) / low) break
      redrawn <- redrawn + 1L
      if (round == 1000L) {
        stop(paste0(
          "the reference cases cannot be bootstrapped: almost every resample ",
          "gives a profile with a probability 0 or a chart that never signals ",
          "with this 'k'"), call. = FALSE)
      }
    }
    profiles[[i]] <- Pb
  }
  list(profiles = profiles, redrawn = redrawn, lost = lost)
}

# A refit's predictions checked against the fit's P (M x d): NULL where
# they lost a category (fewer columns, as a vector for a model left with
# two, or named columns among P's), else the matrix, its named columns put
# in P's order. Anything else wrong stops (.riskProfiles()).
.riskRefitProfiles <- function(model, Pb, P, what) {
  M <- nrow(P); d <- ncol(P)
  cats <- colnames(P)
  if (is.data.frame(Pb)) Pb <- as.matrix(Pb)
  given <- if (is.matrix(Pb)) colnames(Pb)
  fewer <- (d > 2L && is.numeric(Pb) && is.null(dim(Pb)) && length(Pb) == M && M > 1L) ||
    (is.matrix(Pb) && ncol(Pb) < d &&
       (is.null(given) || is.null(cats) || all(given %in% cats)))
  if (fewer) return(NULL)
  Pb <- .riskProfiles(model, NULL, what, predicted = Pb)
  if (!identical(dim(Pb), dim(P))) {
    stop(sprintf(paste0(
      "'predict' returned %d categories for %s and %d for the fit to all ",
      "reference cases; the model's categories must not depend on the cases ",
      "it is fitted to"), ncol(Pb), what, d), call. = FALSE)
  }
  given <- colnames(Pb)
  if (!is.null(cats) && !is.null(given) && !identical(given, cats)) {
    if (!setequal(given, cats)) {
      stop(sprintf(paste0(
        "'predict' named its columns %s for %s but %s for the fit to all ",
        "reference cases; the model's categories must not depend on the ",
        "cases it is fitted to"), .catList(given), what, .catList(cats)),
        call. = FALSE)
    }
    Pb <- Pb[, cats, drop = FALSE]
  }
  Pb
}

# The adjusted design for a checked search s (at the case mix of the fit's
# profiles P) and the replicates' profiles: the plug-in search and every
# replicate's runs from one generator state (common random numbers), then
# the plug-in runs climbed on to the raised target (.adjustedResult()).
.riskSearch <- function(s, model, P, drawn, b, update = NULL) {
  streams <- .bootStreams(s$nRep, NULL)
  state <- new.env(parent = emptyenv())
  streams$start()
  cycles <- identical(s$method, "cycles")
  plug <- if (cycles) .hSearchCycles(s) else
    .hSearchRun(s, seeds = streams$plugin, state = state, onLevel = update)
  sb <- s
  sb$nRep <- b$nRepBoot
  sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
  # A replicate needs only its limit: capped runs make the ARL estimates
  # lower bounds, so its limit can only come out high, never low.
  sb$capTol <- 1
  if (cycles) sb <- .bootOnCycles(s, b)
  boot <- do.call(rbind, lapply(seq_len(b$nBoot), function(i) {
    row <- (if (cycles && .bootCycles(sb)) .riskReplicateCycles else .riskReplicate)(
      sb, drawn$profiles[[i]], P, model$weights, streams$start)
    if (!is.null(update)) update(s$arl0, 1L + i)
    row
  }))
  boot$empty <- FALSE
  ratio <- sort(boot$ratio)[max(1L, ceiling(b$coverage * b$nBoot - 1e-9))]
  fit <- list(rank = NA_integer_, R2 = NA_real_, residualSD = NA_real_,
              noiseSD = NA_real_, coefficients = NULL, misfit = NA_real_,
              lower = NA_real_, median = NA_real_, fitted = NULL)
  est <- list(p0 = s$p0, m = nrow(model$data), counts = NULL, pseudo = 0)
  res <- if (cycles) {
    .cyclesAdjusted(plug, s, est, b, boot, drawn$redrawn, list(ratio = ratio, fit = fit), 0L)
  } else {
    .adjustedResult(plug, state$runs, s, est, b, boot, drawn$redrawn,
                    update, list(ratio = ratio, fit = fit), 0L)
  }
  if (drawn$lost > 0L) {
    res$messages <- c(res$messages, sprintf(paste0(
      "%d refits on resampled reference cases lost a category (it was too ",
      "rare to be drawn, and the predictions had fewer than %d columns): those ",
      "resamples were drawn again, counted among the %d drawn again; a ",
      "category that rare makes the bootstrap's guarantee fragile"),
      drawn$lost, ncol(P), drawn$redrawn))
  }
  .newResult("dorvikRiskSearch", c(unclass(res), list(
    riskModel = TRUE, cases = nrow(model$cases), profiles = P, lostBoot = drawn$lost)),
    on = class(res))
}

# One replicate, the chart at the profiles Pb of the chart's cases: its
# limit h for the target when the data follow the fit's profiles P row by
# row (arl0, SE: the ARL there), and the in-control ARL it shows there when
# the data follow its own profiles (arlOwn; ratio = arlOwn / target). A
# target that cannot be reached needs every ratio (Inf); one reached
# already at the lowest h, none (ratio 0). start() puts the generator where
# both sets of runs begin.
.riskReplicate <- function(s, Pb, P, weights, start) {
  judged <- .caseMix(Pb, P, weights)
  sc <- s
  sc$p0 <- judged$p0
  sc$law <- judged$p1
  start()
  r <- tryCatch(.hSearchRun(sc), dorvikUnreachable = function(e) e)
  if (inherits(r, "dorvikUnreachable")) return(.bootUnreached(r, s))
  start()
  .replicateOwn(s, r, .caseMix(Pb, NULL, weights)$p0)
}

# The default number of refits with a risk model: every one is simulated.
.riskBoot <- 200L
