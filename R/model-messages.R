# The texts of messages given by more than one function, each written once.

# The give-up of an estimate with a change point (see model-constants.R); shift:
# the shift of a profile it happened at, or NULL.
.msgGaveUp <- function(tau, shift = NULL) {
  sprintf(paste0(
    "%sthe simulation gave up: more than %d runs ended before the change ",
    "point tau = %d while fewer than %d run lengths were collected; choose ",
    "a larger 'h' or a smaller 'tau'"),
    if (is.null(shift)) "" else sprintf("for shift %d ", shift),
    .discardLimit, tau, .giveUpStored)
}

# What a run is counted in: observations, or time points of n of them.
.capUnit <- function(n) if (n == 1L) "observations" else "time points"

# Runs at the cap of an estimate at one h: capped of nRuns; with shifts
# (a vector of their indices) the shifts of a profile where any run was.
.msgCapped <- function(capped, nRuns, maxRL, n = 1L, shifts = NULL) {
  if (!is.null(shifts)) {
    return(sprintf(paste0(
      "for shift %s some runs reached the cap of %d %s without a signal; ",
      "the ARL there is underestimated"),
      paste(shifts, collapse = ", "), maxRL, .capUnit(n)))
  }
  sprintf(paste0(
    "%d of %d runs reached the cap of %d %s without a signal; the ARL is ",
    "underestimated"), capped, nRuns, maxRL, .capUnit(n))
}
