# Shared fixtures for the getARL() tests.
p0Equal <- function(d) rep(1 / d, d)

# The generator's state, creating it first if this session has none yet.
rngState <- function() {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) runif(1)
  get(".Random.seed", envir = globalenv(), inherits = FALSE)
}

# The getARL entry point called directly, with the argument types it expects.
directARL <- function(h, k, p0, p1, nRep, tau) {
  .C("getARL", as.double(h), as.double(k), as.double(p0), as.double(p1),
     as.integer(nRep), ARL = 0, as.integer(length(p0)), as.integer(tau),
     SE = 0, runLengths = double(nRep), PACKAGE = "dorvik")
}
