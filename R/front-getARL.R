# getARL(): the exported estimate of the chart's average run length. Its
# help page is man/getARL.Rd (written by hand; keep the two in step).
getARL <- function(h, k, p0, p1 = p0, nRep = 10000, tau = 0, n = 1,
                   maxRL = 25001, weights = NULL, cl = NULL) {
  # Every argument is checked before the first draw; what kind of p0 this
  # is, is decided once (design-input.R).
  kind <- .p0Kind("getARL", p0)
  h <- .checkNumber(h, "h", lower = 0)
  k <- .checkNumber(k, "k", lower = 0)
  m <- .inControlShift(kind, k, p0, p1, !missing(p1), weights, n)
  p0 <- m$p0; p1 <- m$p1; n <- m$n; named <- m$named
  nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  tau <- .checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  maxRL <- .checkMaxRL(maxRL)
  .checkTauBelowCap(tau, maxRL)
  if (kind == "fixed" && n == 1L) .warnNearAtom(h, k, p0)

  sim <- .arl(cl, h, k, p0, p1, nRep, tau, size = n, maxRL = maxRL)

  if (sim$gaveUp) stop(.msgGaveUp(tau), call. = FALSE)

  # A run that takes its maxRL-th time point ends there and counts as
  # maxRL - tau; a signal at exactly that time point looks the same.
  capped <- sum(sim$runLengths == maxRL - tau)
  if (capped > 0L) warning(.msgCapped(capped, nRep, maxRL, n), call. = FALSE)

  .newResult("dorvikARL", list(
    ARL = sim$ARL, SE = sim$SE, runLengths = sim$runLengths, h = h, k = k,
    p0 = .withNames(p0, named$cats), p1 = .withNames(p1, named$cats),
    nRep = nRep, tau = tau, capped = capped, n = n, maxRL = maxRL))
}
