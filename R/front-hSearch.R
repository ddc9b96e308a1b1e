# hSearch(): the control limit h whose in-control ARL is a target arl0, on
# one set of runs. The runs are continued to a rising level hMax (see
# .climb()); the estimated curve ARL(h) is then inverted exactly. Its help
# page is man/hSearch.Rd (written by hand; keep the two in step).
hSearch <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                    tol = min(0.5, 1.5 / sqrt(nRep)), maxProbes = 50,
                    n = 1, cl = NULL, progress = dorvikProgress(),
                    reference = NULL, coverage = 0.9, nBoot = 1000,
                    nRepBoot = 300, pseudo = 0, within = NULL, alpha = NULL,
                    maxRL = 25001, weights = NULL, nFit = NULL,
                    model = NULL, replicates = "bootstrap") {
  givenP0 <- !missing(p0) && !is.null(p0)
  # A risk model fitted to reference cases (design-riskmodel.R).
  if (!is.null(model)) {
    .refuseWithModel()
    if (!missing(replicates)) {
      stop(paste0("'replicates' applies to a design from a reference sample ",
                  "('reference'), not to one from a risk model ('model')"), call. = FALSE)
    }
    return(.hSearchRiskModel(k = k, model = model, arl0 = arl0, nRep = nRep,
                             Lh = Lh, Uh = Uh, tol = tol,
                             maxProbes = maxProbes, n = n, progress = progress,
                             coverage = coverage,
                             nBoot = if (missing(nBoot)) .riskBoot else nBoot,
                             nRepBoot = nRepBoot))
  }
  if (givenP0 == !is.null(reference)) {
    stop(paste0("give either 'p0' (the in-control probabilities) or ",
                "'reference' (in-control data to estimate them from), not ",
                if (givenP0) "both" else "neither"), call. = FALSE)
  }
  if (!is.null(reference) && !missing(maxRL)) {
    stop("'maxRL' applies to a given 'p0' only, not to a design from a reference sample",
         call. = FALSE)
  }
  if (!is.null(reference)) {
    return(.hSearchAdjusted(k = k, reference = reference, arl0 = arl0,
                            nRep = nRep, Lh = Lh, Uh = Uh, tol = tol,
                            maxProbes = maxProbes, n = n, cl = cl,
                            progress = progress, coverage = coverage,
                            nBoot = nBoot, nRepBoot = nRepBoot,
                            pseudo = pseudo, nFit = nFit, within = within,
                            alpha = alpha, arl0Given = !missing(arl0),
                            replicates = replicates))
  }
  unused <- c(coverage = !missing(coverage), nBoot = !missing(nBoot),
              nRepBoot = !missing(nRepBoot), pseudo = !missing(pseudo),
              nFit = !is.null(nFit), replicates = !missing(replicates))
  if (any(unused)) {
    stop(sprintf(paste0("%s applies only to a design from a reference ",
                        "sample: give 'reference' instead of 'p0'"),
                 sQuote(names(unused)[unused][1L], FALSE)), call. = FALSE)
  }
  if (.isSchedule(p0)) {
    # A known schedule (model-schedule.R): designed on P(RL <= within) for a
    # within inside it.
    .scheduleOnly(nGiven = !missing(n), weightsGiven = !is.null(weights))
    if (!missing(maxRL)) {
      stop(paste0("'maxRL' does not apply to a schedule 'p0': its runs end ",
                  "after its last time point"), call. = FALSE)
    }
    if (is.null(within) && is.null(alpha)) {
      stop(paste0("a schedule 'p0' is designed on the false-alarm probability ",
                  "within it: give 'within' (at most its ", p0$periods,
                  " time points) and 'alpha'"), call. = FALSE)
    }
    if (is.numeric(within) && length(within) == 1L && isTRUE(within > p0$periods)) {
      stop(sprintf(paste0("'within' must be at most the %d time points of the ",
                          "schedule 'p0'; got %s"), p0$periods, format(within)),
           call. = FALSE)
    }
    maxRL <- p0$periods + 1L
  }
  # A matrix p0: a case mix of risk profiles (model-mix.R).
  if (.isCounts(p0)) p0 <- .mixDesign(p0, NULL, weights, n)$p0 else .noWeights(weights)
  s <- .hSearchSetup(k = k, p0 = p0, arl0 = arl0, nRep = nRep, Lh = Lh,
                     Uh = Uh, tol = tol, maxProbes = maxProbes, n = n,
                     within = within, alpha = alpha, arl0Given = !missing(arl0),
                     maxRL = maxRL)
  progress <- checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)

  bar <- .searchBar(progress, s$arl0)
  on.exit(bar$close(), add = TRUE)
  state <- new.env(parent = emptyenv())
  res <- .keepStopped(.hSearchRun(s, cl = cl, onLevel = bar$update, state = state),
                      function() .hSearchInterrupted(s, state), "hSearch")
  # A step of the ARL across the target, named (design-steps.R).
  res <- .withStep(res, s)
  .warnEach(res)
  res
}
