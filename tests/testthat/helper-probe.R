# The test-only probe libraries (built by `make test`), loaded once: the
# chart's (chart_probe) and the draws' (draw_probe).
probePath <- function(name = "chart_probe") {
  file <- paste0(name, ".so")
  candidates <- c(file.path("..", "probe", file),
                  file.path("tests", "probe", file))
  hit <- candidates[file.exists(candidates)]
  if (length(hit)) normalizePath(hit[1]) else ""
}

# Feeds the observations (a list of count vectors) to a fresh chart and
# returns y, E and O after each step.
chartSteps <- function(p0, k, observations) {
  path <- probePath()
  if (!nzchar(path)) testthat::skip("chart probe not built (run `make test`)")
  if (!is.loaded("chart_probe_steps", PACKAGE = "chart_probe")) dyn.load(path)
  d <- length(p0)
  n <- length(observations)
  obs <- as.integer(unlist(observations))
  r <- .C("chart_probe_steps", as.double(p0), as.integer(d), as.double(k),
          obs, as.integer(n), y = double(n), E = double(d * n),
          O = double(d * n), NAOK = TRUE, PACKAGE = "chart_probe")
  list(y = r$y, E = matrix(r$E, d), O = matrix(r$O, d))
}

# The same through the grouped step: samples (a list of count vectors) of
# sizes n; returns y, the distance Q, the terms, E and O after each step.
chartGroupSteps <- function(p0, k, samples, n = vapply(samples, sum, 0)) {
  path <- probePath()
  if (!nzchar(path)) testthat::skip("chart probe not built (run `make test`)")
  if (!is.loaded("chart_probe_group_steps", PACKAGE = "chart_probe")) dyn.load(path)
  d <- length(p0)
  m <- length(samples)
  r <- .C("chart_probe_group_steps", as.double(p0), as.integer(d),
          as.double(k), as.integer(unlist(samples)), as.double(n),
          as.integer(m), y = double(m), Q = double(m), terms = double(d * m),
          E = double(d * m), O = double(d * m), NAOK = TRUE,
          PACKAGE = "chart_probe")
  list(y = r$y, Q = r$Q, terms = matrix(r$terms, d), E = matrix(r$E, d),
       O = matrix(r$O, d))
}

# The same through the risk-adjusted step: sample s with the in-control
# probabilities P[, s] (P a d x m matrix); p0 is the chart's own, which the
# step must not read (NaN by default, so that reading it shows).
chartVaryingSteps <- function(P, k, samples, n = vapply(samples, sum, 0),
                              p0 = rep(NaN, nrow(P))) {
  path <- probePath()
  if (!nzchar(path)) testthat::skip("chart probe not built (run `make test`)")
  if (!is.loaded("chart_probe_varying_steps", PACKAGE = "chart_probe")) dyn.load(path)
  d <- nrow(P)
  m <- length(samples)
  r <- .C("chart_probe_varying_steps", as.double(p0), as.double(P),
          as.integer(d), as.double(k), as.integer(unlist(samples)),
          as.double(n), as.integer(m), y = double(m), Q = double(m),
          terms = double(d * m), E = double(d * m), O = double(d * m),
          NAOK = TRUE, PACKAGE = "chart_probe")
  list(y = r$y, Q = r$Q, terms = matrix(r$terms, d), E = matrix(r$E, d),
       O = matrix(r$O, d))
}

# The guard probe's two routines (see tests/probe/guard_probe.cpp):
# list(throw, destroyed).
guardProbe <- function() {
  path <- probePath("guard_probe")
  if (!nzchar(path)) testthat::skip("guard probe not built (run `make test`)")
  dll <- getLoadedDLLs()[["guard_probe"]]
  if (is.null(dll)) dll <- dyn.load(path)
  list(throw = getNativeSymbolInfo("probe_throw", dll),
       destroyed = getNativeSymbolInfo("probe_destroyed", dll))
}
