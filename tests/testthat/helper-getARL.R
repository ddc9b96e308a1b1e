# Shared fixtures for the getARL() tests.
p0Equal <- function(d) rep(1 / d, d)

# The generator's state, creating it first if this session has none yet.
rngState <- function() {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) runif(1)
  get(".Random.seed", envir = globalenv(), inherits = FALSE)
}

# Runs expr without the warning that h is within rounding of a level of the
# statistic (round limits with equal p0 often are); other warnings pass.
quietNearLimit <- function(expr) {
  withCallingHandlers(expr, dorvikNearLimit = function(w) invokeRestart("muffleWarning"))
}
