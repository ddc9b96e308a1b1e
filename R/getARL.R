# getARL(): the exported estimate of the chart's average run length. Its
# help page is man/getARL.Rd (written by hand; keep the two in step).
getARL <- function(h, k, p0, p1 = p0, nRep = 10000, tau = 0, cl = NULL) {
  # Every argument is checked before the first draw.
  if (inherits(p0, "dorvikSchedule")) {
    stop(paste0("a schedule 'p0' has no ARL of its own (its runs end after its ",
                "last time point): read P(RL <= m) with ",
                "pRunLength(arlCurve(k, p0, hMax = h), m, h = h), or design h ",
                "with hSearch(k, p0, within =, alpha =)"), call. = FALSE)
  }
  h <- checkNumber(h, "h", lower = 0)
  k <- checkNumber(k, "k", lower = 0)
  model <- .modelNames(p0, p1)    # a named p1 in p0's order (model-names.R)
  p1 <- model$p1
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  checkAllowance(k, p0, "k")
  checkSameLength(p1, p0, "p1", "p0")
  p1 <- checkProb(p1, "p1", allowZero = TRUE)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  tau <- checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  .warnNearAtom(h, k, p0)

  sim <- if (is.null(cl)) {
    .arlSerial(h, k, p0, p1, nRep, tau)
  } else {
    .arlCluster(cl, h, k, p0, p1, nRep, tau)
  }

  if (sim$gaveUp) {
    stop(sprintf(paste0(
      "the simulation gave up: more than 500000 runs ended before the change ",
      "point tau = %d while fewer than 19 run lengths were collected; ",
      "choose a larger 'h' or a smaller 'tau'"), tau), call. = FALSE)
  }

  # A run that takes its 25001st observation ends there and counts as
  # 25001 - tau; a signal at exactly that observation looks the same.
  capped <- sum(sim$runLengths == .runCap - tau)
  if (capped > 0L) {
    warning(sprintf(paste0(
      "%d of %d runs reached the cap of %d observations without a signal; ",
      "the ARL is underestimated"), capped, nRep, .runCap), call. = FALSE)
  }

  structure(list(ARL = sim$ARL, SE = sim$SE, runLengths = sim$runLengths,
                 h = h, k = k, p0 = .withNames(p0, model$cats),
                 p1 = .withNames(p1, model$cats), nRep = nRep, tau = tau,
                 capped = capped),
            class = "dorvikARL")
}
