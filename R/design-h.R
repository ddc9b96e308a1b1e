# The design of h for a resolved design input d (design-input.R): the
# search's setup from d, then the search its source calls for: the plain
# search on the runs (design-climb.R), the limit adjusted for an estimate
# from a reference (design-boot.R) or for a fitted risk model
# (design-riskmodel.R). search: the search's own settings (k, nRep, Lh, Uh,
# tol, maxProbes); cl, progress as given to hSearch().
.hDesign <- function(d, search, cl, progress) {
  s <- do.call(.hSearchSetup, c(search, list(
    p0 = d$p0, n = d$n, within = d$within, alpha = d$alpha,
    arl0 = d$arl0, arl0Given = d$arl0Given, maxRL = d$maxRL,
    # whether this call can raise the cap (a design from a reference or a
    # risk model runs at the default one)
    capArg = d$source == "given")))
  progress <- .checkFlag(progress, "progress")
  if (!is.null(cl)) .checkCluster(cl)
  posterior <- identical(d$replicates, "posterior")
  steps <- switch(d$source, given = 1L,
                  reference = if (posterior) 1L + (if (is.null(d$boot$nFit))
                    min(d$boot$nBoot, .posteriorDraws) else d$boot$nFit) else 2L + d$boot$nFit,
                  riskModel = 2L + d$boot$nBoot)
  bar <- .searchBar(progress, s$arl0, steps = steps)
  on.exit(bar$close(), add = TRUE)
  res <- switch(d$source,
    riskModel = .riskDesign(s, d$risk$model, d$risk$P, d$boot, bar$update),
    # A category with 0 to 3 counts is warned of (design-rare.R).
    reference = if (posterior) .posteriorSearch(s, d$est, d$boot, bar = bar) else
      .withRare(.adjustedSearch(s, d$est, d$boot, cl = cl, bar = bar), s, d$est),
    given = {
      state <- new.env(parent = emptyenv())
      res <- .keepStopped(.hSearchRun(s, cl = cl, onLevel = bar$update, state = state),
                          function() .hSearchInterrupted(s, state), "hSearch")
      # A step of the ARL across the target, named (design-steps.R).
      .withStep(res, s)
    })
  .warnEach(res)
  res
}
