# Noise just below a jump of the curve past the target. The inversion takes
# the first piece at or above the target; when the piece just below the jump
# misses the target by less than 2 standard errors while the piece above is
# more than tol past it, Monte Carlo noise alone decides between a limit on
# target and one far past it (a step of the chart's statistic can quadruple
# the ARL). Extra runs, each continued only into the piece below (a level
# there costs no more than the target), then estimate that piece until it is
# resolved: at or above the target (its h is taken, from all runs), or more
# than 2 standard errors below it (the jump is kept). At most
# .extraRunsMax x nRep extra runs are made; beyond that the jump is kept and
# the search says that the piece below was not resolved.
.extraRunsMax <- 8L

# main: the set's curve; inv: its inversion (.invertCurve); runs: the set;
# s: the checked search (s$extraRuns replaces .extraRunsMax; none for a
# bootstrap replicate's search, s$law, which has a budget of its own). Returns
# list(curve, inv, extra, note): the curve and inversion to report, the
# extra runs made and a note for the warning (NA for none).
.resolveBelow <- function(main, inv, runs, s, cl = NULL) {
  out <- list(curve = main, inv = inv, extra = 0L, note = NA_character_)
  b <- inv$belowPiece
  budget <- if (!is.null(s$law)) 0 else
    (if (is.null(s$extraRuns)) .extraRunsMax else s$extraRuns) * s$nRep
  if (is.na(b) || budget < 1 || !(main$ARL[inv$piece] > s$arl0 * (1 + s$tol))) {
    return(out)
  }
  est <- main$ARL[b]
  se <- main$SE[b]
  if (!(est < s$arl0 && s$arl0 - est < 2 * se)) return(out)

  # A level inside the piece below the jump, where the extra runs pause.
  lo <- max(main$h[b], s$Lh)
  hb <- lo + (main$upper[b] - lo) / 2
  recs <- list(runs$records())
  N <- runs$nRep
  nObs <- runs$nObs()
  extra <- 0
  repeat {
    # Runs for 2 standard errors to match the gap (SE ~ 1 / sqrt(runs)),
    # at least nRep and at most as many as there are at a time (a piece
    # that reaches the target often shows it early), within the budget.
    gap <- s$arl0 - est
    need <- if (gap > 0 && se > 0) N * ((2.2 * se / gap)^2 - 1) else Inf
    add <- as.integer(min(budget - extra, max(s$nRep, min(N, ceiling(need)))))
    more <- .runs(s$k, s$p0, s$p0, 0L, add, cl = cl, size = s$n,
                  maxRL = .capOf(s))
    more$continue(hb)
    r <- more$records()
    r$run <- r$run + as.integer(N)
    recs <- c(recs, list(r))
    N <- N + add
    extra <- extra + add
    nObs <- nObs + more$nObs()
    all <- list(level = unlist(lapply(recs, `[[`, "level")),
                time = unlist(lapply(recs, `[[`, "time")),
                run = unlist(lapply(recs, `[[`, "run")))
    comb <- .curveFromRecords(all, N, 0L, .capOf(s))
    i <- .pieceAt(comb, hb)
    est <- comb$ARL[i]
    se <- comb$SE[i]
    if (est >= s$arl0) {
      # The piece below reaches the target: invert the curve of all runs.
      curve <- .newCurve(comb, list(tau = 0L, nRep = as.integer(N),
                                    nObs = function() nObs, maxRL = .capOf(s),
                                    paths = function() .curvePaths(all, N)),
                         s$k, s$p0, s$p0, hb, s$n)
      return(list(curve = curve, inv = .invertCurve(curve, s$arl0, from = s$Lh),
                  extra = as.integer(extra), note = NA_character_))
    }
    if (s$arl0 - est > 2 * se || extra >= budget) break
  }
  out$curve$nObs <- nObs
  out$inv$below <- est
  out$extra <- as.integer(extra)
  if (s$arl0 - est <= 2 * se) {
    out$note <- sprintf(paste0(
      "the ARL just below the jump at h = %s, %s (SE %s) from %d runs, is ",
      "within 2 standard errors below the target arl0 = %s: not resolved ",
      "within the budget of %d x nRep extra runs; the piece above the jump ",
      "is returned (conservative); a larger 'nRep' may resolve it"),
      format(inv$at, digits = 7), format(est, digits = 5),
      format(se, digits = 3), as.integer(N), format(s$arl0),
      as.integer(budget / s$nRep))
  }
  out
}
