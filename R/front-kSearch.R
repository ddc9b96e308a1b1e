# kSearch(): the allowance k with the quickest detection of a shift from p0
# to p1 among charts of equal in-control ARL. For every k of the grid, one
# set of in-control runs gives h (hSearch()'s climb and inversion), and one
# set of out-of-control runs (p1 from the change point tau) gives arl1 at
# that h. Every allowance starts from the same generator state, so that the
# differences in arl1 between allowances are not swamped by noise. With
# delay = "steady", arl1 is instead the steady-state delay of a delay
# profile at the change points tau (R/design-delay.R) at that h. Its help
# page is man/kSearch.Rd (written by hand; keep the two in step).
kSearch <- function(p0, p1, arl0 = 370,
                    kValues = (length(p0) - 1) *
                      c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
                    nRep = 10000, tau = 0, ..., n = 1, cl = NULL,
                    progress = dorvikProgress(), within = NULL,
                    alpha = NULL, maxRL = 25001, weights = NULL,
                    reference = NULL, coverage = 0.9, nBoot = 1000,
                    nRepBoot = 300, nFit = NULL, pseudo = 0,
                    delay = c("zero", "steady"), model = NULL) {
  # Every argument is checked, for every k, before the first draw.
  # With a reference every allowance's limit is the adjusted one
  # (design-boot.R), for the chart at the estimate; with a risk model the
  # one adjusted for the model's estimation (design-riskmodel.R), for the
  # chart at the fit's case mix.
  givenP0 <- !missing(p0) && !is.null(p0)
  if (givenP0) .refuseSchedule(p0, "kSearch", "it chooses the allowance for a shift, and a schedule is in control")
  est <- NULL
  risk <- NULL
  if (!is.null(model)) {
    .refuseWithModel()
    .checkRiskModel(model)
    if (missing(p1)) stop("'p1' is missing: give the shift of the profiles", call. = FALSE)
    b <- .riskBootSetup(coverage, if (missing(nBoot)) .riskBoot else nBoot, nRepBoot)
    # What needs no profiles is checked before the model is fitted.
    if (!missing(kValues)) checkNumbers(kValues, "kValues", lower = 0)
    checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
    # The fit to the reference cases gives the chart's case mix; p1 shifts
    # each of its profiles.
    P <- .riskFit(model)
    if (missing(kValues)) kValues <- (ncol(P) - 1) * c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5)
    mix <- .mixDesign(P, p1, model$weights, n)
    p0 <- mix$p0; p1 <- mix$p1
    risk <- list(model = model, P = P, boot = b)
  } else if (!is.null(reference)) {
    if (givenP0) {
      stop(paste0("give either 'p0' (the in-control probabilities) or ",
                  "'reference' (in-control data to estimate them from), not both"),
           call. = FALSE)
    }
    if (!missing(maxRL)) {
      stop("'maxRL' applies to a given 'p0' only, not to a design from a reference sample",
           call. = FALSE)
    }
    .noWeights(weights)
    est <- .reference(reference, pseudo = pseudo)
    p0 <- unname(est$p0)
    if (missing(kValues)) kValues <- (length(p0) - 1) * c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5)
    boot <- .bootFitSize(.bootSetup(coverage, nBoot, nRepBoot, nFit), length(p0))
  } else {
    if (!givenP0) {
      stop("give either 'p0' (the in-control probabilities) or 'reference' (in-control data to estimate them from)",
           call. = FALSE)
    }
    unused <- c(coverage = !missing(coverage), nBoot = !missing(nBoot),
                nRepBoot = !missing(nRepBoot), pseudo = !missing(pseudo),
                nFit = !is.null(nFit))
    if (any(unused)) {
      stop(sprintf(paste0("%s applies only to a design from a reference ",
                          "sample: give 'reference' instead of 'p0'"),
                   sQuote(names(unused)[unused][1L], FALSE)), call. = FALSE)
    }
  }
  if (!is.null(risk)) {
    # the fit's case mix, made above
  } else if (.isCounts(p0)) {
    # A case mix of risk profiles (model-mix.R); p1 shifts each profile.
    if (missing(p1)) stop("'p1' is missing: give the shift of the profiles", call. = FALSE)
    # the default grid, for d = ncol(p0) categories
    if (missing(kValues)) kValues <- (ncol(p0) - 1) * c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5)
    mix <- .mixDesign(p0, p1, weights, n)
    p0 <- mix$p0; p1 <- mix$p1
  } else {
    .noWeights(weights)
    model <- .modelNames(p0, p1)    # a named p1 in p0's order (model-names.R)
    p0 <- checkProb(p0, "p0", allowZero = FALSE)
    checkSameLength(model$p1, p0, "p1", "p0")
    p1 <- .withNames(checkProb(model$p1, "p1", allowZero = TRUE), model$cats)
    p0 <- .withNames(p0, model$cats)
  }
  maxRL <- checkMaxRL(maxRL)
  alarm <- !is.null(within) || !is.null(alpha)    # on a false alarm, see design-alarm.R
  arl0Given <- !missing(arl0)
  if (!alarm) {
    arl0 <- checkNumber(arl0, "arl0", lower = 1, upper = maxRL,
                        lowerInclusive = FALSE, upperInclusive = FALSE)
  }
  kValues <- checkNumbers(kValues, "kValues", lower = 0)
  n <- checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
  checkAllowance(kValues, .allowanceP(p0), "kValues", index = TRUE, n = n)
  if (anyDuplicated(kValues)) {
    i <- anyDuplicated(kValues)
    stop(sprintf("'kValues' must not repeat a value; entry %d repeats %s", i,
                 format(kValues[i], digits = 15)), call. = FALSE)
  }
  kValues <- sort(kValues)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  delay <- .checkDelayKind(delay, missing(delay))
  steady <- delay == "steady"
  if (steady) {
    tauGiven <- !missing(tau)
    if (tauGiven) tau <- .checkDelayTaus(tau, maxRL)
  } else {
    tau <- checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  }
  dots <- list(...)
  allowed <- c("Lh", "Uh", "tol", "maxProbes")
  if (length(dots) > 0L &&
      (is.null(names(dots)) || !all(names(dots) %in% allowed))) {
    bad <- if (is.null(names(dots))) "" else names(dots)
    bad <- bad[!bad %in% allowed][1L]
    stop(sprintf(paste0(
      "'...' passes on only the hSearch() arguments %s, by name; got %s"),
      paste(allowed, collapse = ", "),
      if (nzchar(bad)) sQuote(bad, FALSE) else "an unnamed argument"),
      call. = FALSE)
  }
  setups <- lapply(kValues, function(k) {
    do.call(.hSearchSetup, c(list(k = k, p0 = p0, arl0 = arl0, nRep = nRep,
                                  n = n, within = within, alpha = alpha,
                                  arl0Given = arl0Given, maxRL = maxRL), dots))
  })
  if (alarm) arl0 <- setups[[1L]]$arl0    # the progress bar's scale
  if (steady && !tauGiven) tau <- .steadyTaus(arl0)
  if (if (.isMix(p0)) identical(p1$profiles, p0$profiles) else all(p1 == p0)) {
    stop("'p1' equals 'p0': there is no shift to detect; give the shifted probabilities",
         call. = FALSE)
  }
  progress <- checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  # The common random numbers: serially the generator state at entry,
  # restored before each allowance; on a cluster one set of chunk streams
  # for the in-control runs and one for the out-of-control runs.
  # With a reference the adjusted searches draw their own streams, on a
  # cluster too, from the state start() restores.
  streams <- .kStreams(nRep, if (is.null(est)) cl else NULL)
  # An allowance's search: plain, from a reference or from a risk model,
  # shown as step `step` of the bar. An adjusted design's own steps (the
  # plug-in search, each replicate simulated, the climb to the raised
  # target) are shares of that step.
  design <- function(setup, seeds, step) {
    onLevel <- inner <- NULL
    if (!is.null(bar$update)) {
      onLevel <- function(A) bar$update(A, step)
      if (!is.null(risk) || !is.null(est)) {
        stages <- 2L + if (!is.null(risk)) risk$boot$nBoot else boot$nFit
        inner <- function(A, stage = 1L) {
          bar$update(setup$arl0 * (stage - 1 + min(1, max(A, 0) / setup$arl0)) / stages, step)
        }
      }
    }
    if (!is.null(risk)) {
      .riskDesign(setup, risk$model, risk$P, risk$boot, inner)
    } else if (!is.null(est)) {
      .adjustedSearch(setup, est, boot, cl = cl,
                      bar = if (!is.null(inner)) list(update = inner))
    } else .hSearchRun(setup, cl = cl, seeds = seeds, onLevel = onLevel)
  }

  nK <- length(kValues)
  # One more step of the bar for the fresh runs of the allowance picked.
  bar <- .searchBar(progress, arl0, steps = nK + 1L)
  on.exit(bar$close(), add = TRUE)
  rows <- vector("list", nK)
  searches <- vector("list", nK)
  done <- 0L
  .keepStopped({
    for (i in seq_len(nK)) {
      streams$start()
      step <- i
      searches[i] <- list(tryCatch(
        design(setups[[i]], streams$inControl, step),
        dorvikUnreachable = function(e) conditionMessage(e)))
      rows[[i]] <- .kRow(kValues[i], searches[[i]], p0, p1, tau, nRep, cl,
                         streams$outOfControl, n, maxRL, delay)
      done <- i
      searches <- .kKeepPaths(searches, rows, done, setups[[1L]]$within)
    }
    res <- .kResult(kValues, rows, searches, done, arl0, p0, p1, nRep, tau, n,
                    within = setups[[1L]]$within, alpha = setups[[1L]]$alpha,
                    maxRL = maxRL, delay = delay)
    # The pick's h, arl0 and arl1 from fresh runs, which took no part in
    # the choice: the allowance whose h came out low by chance also looks
    # quickest, so the choice's own values are biased.
    res <- .kFresh(res, setups[[match(res$k, kValues)]], streams, cl, design,
                   step = nK + 1L)
    res <- .kAdjusted(res, est, boot, risk)
  }, function() {
    if (done == 0L) return(NULL)
    .kAdjusted(.kResult(kValues, rows, searches, done, arl0, p0, p1, nRep,
                        tau, n, partial = TRUE, within = setups[[1L]]$within,
                        alpha = setups[[1L]]$alpha, maxRL = maxRL,
                        delay = delay), est, boot, risk)
  }, "kSearch")
  .warnEach(res)
  res
}

# A grid designed from a reference (est, the bootstrap's settings b): the
# estimate, named by category, as p0, each allowance's raise of the target
# (history$ratio, NA where its search failed) and the reference's fields.
# From a risk model (risk: the model, the fit's profiles P and the
# bootstrap's settings): p0 stays the fit's case mix, and the fields are
# those of hSearch(model = ): no counts, the reference cases' number as m,
# the chart's cases and the fit's profiles.
.kAdjusted <- function(res, est, b, risk = NULL) {
  if (is.null(est) && is.null(risk)) return(res)
  res$history$ratio <- vapply(res$searches, function(x)
    if (is.list(x)) x$ratio else NA_real_, 0)
  if (!is.null(risk)) {
    b <- risk$boot
    est <- list(m = nrow(risk$model$data), counts = NULL, pseudo = 0)
  } else res$p0 <- est$p0
  res <- .newResult("dorvikAdjustedKSearch", c(unclass(res), list(
    coverage = b$coverage, nBoot = b$nBoot, nFit = b$nFit,
    nRepBoot = b$nRepBoot, m = est$m, counts = est$counts,
    pseudo = est$pseudo)), on = class(res))
  if (is.null(risk)) return(res)
  .newResult("dorvikRiskKSearch", c(unclass(res), list(
    riskModel = TRUE, cases = nrow(risk$model$cases), profiles = risk$P)),
    on = class(res))
}
