# Helpers for the simulation tests: a direct call of the getARL entry point,
# and a plain-R reading of the run-length algorithm that draws each
# observation with draw(p), by default rmultinom(1, 1, p), which consumes R's
# generator exactly as the library's draw does when sum(p) is exactly 1 (e.g.
# dyadic p; R's rmultinom divides p by its sum first).

callGetARL <- function(h, k, p0, p1 = p0, nRep, tau = 0L, SE = NA_real_,
                       runLengths = rep(NA_real_, max(nRep, 0))) {
  .C("getARL", h = as.double(h), k = as.double(k), p0 = as.double(p0),
     p1 = as.double(p1), nRep = as.integer(nRep), ARL = -1, nCat =
     length(p0), tau = as.integer(tau), SE = as.double(SE),
     runLengths = as.double(runLengths), NAOK = TRUE, PACKAGE = "dorvik")
}

referenceGetARL <- function(h, k, p0, p1 = p0, nRep, tau = 0L, SE = NA_real_,
                            runLengths = rep(NA_real_, max(nRep, 0)),
                            draw = function(p) as.vector(rmultinom(1, 1, p))) {
  d <- length(p0)
  sum <- 0; sumsq <- 0; discarded <- 0L; j <- 1L
  while (j <= nRep) {
    O <- E <- numeric(d)
    m <- 0L
    if (isTRUE(0 <= h)) {
      repeat {
        g <- draw(if (m < tau) p0 else p1)
        t <- (O - E) + g
        t <- t - p0
        terms <- (t * t) / (E + p0)
        Q <- 0
        for (term in terms) Q <- Q + term      # left to right, in double
        if (isTRUE(Q <= k)) {               # NaN goes to the shrink branch
          O <- E <- numeric(d); y <- 0
        } else {
          y <- Q - k; r <- y / Q
          E <- (E + p0) * r; O <- (g + O) * r
        }
        m <- m + 1L
        if (m >= 25001L || !isTRUE(y <= h)) break
      }
    }
    if (m < tau) {
      discarded <- discarded + 1L
    } else {
      x <- as.double(m - tau)
      runLengths[j] <- x
      sum <- sum + x; sumsq <- sumsq + x * x
      j <- j + 1L
    }
    if (j < 20L && discarded > 500000L)
      return(list(ARL = 0, SE = SE, runLengths = runLengths))
  }
  ARL <- sum / nRep
  list(ARL = ARL, SE = sqrt((sumsq / nRep - ARL * ARL) / nRep),
       runLengths = runLengths)
}

# Runs f after set.seed(seed) and returns its value with the final seed.
withSeed <- function(seed, f) {
  set.seed(seed)
  value <- f()
  list(value = value, seed = .Random.seed)
}

# Runs code under RNGkind(kinds), then restores the session's kind and state.
withKinds <- function(kinds, code) {
  old <- RNGkind()
  seed <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit({
    RNGkind(old[1], old[2], old[3])
    if (is.null(seed)) rm(".Random.seed", envir = globalenv())
    else assign(".Random.seed", seed, envir = globalenv())
  })
  suppressWarnings(do.call(RNGkind, as.list(kinds)))
  code
}

# One step of the chart in plain R, in the library's order of operations,
# from the state s = list(E, O, y) with the observation counts g against
# the probabilities p: the state after it.
plainStep <- function(s, g, p, k) {
  t <- (s$O - s$E) + g
  t <- t - p
  terms <- (t * t) / (s$E + p)
  Q <- 0
  for (term in terms) Q <- Q + term      # left to right, in double
  if (isTRUE(Q <= k)) return(list(E = numeric(length(p)), O = numeric(length(p)), y = 0))
  y <- Q - k; r <- y / Q
  list(E = (s$E + p) * r, O = (g + s$O) * r, y = y)
}
