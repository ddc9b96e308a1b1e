# A plain-R reading of the risk-adjusted chart: step s takes the sample
# samples[[s]] (counts) with in-control probabilities P[, s] (P a d x m
# matrix), the distance summed left to right. With a finite h the chart
# restarts from rest after every signal (y > h). Returns y, the distance Q,
# the terms (d x m), E and O after each step, and the signals.
readRiskChart <- function(P, k, samples, h = Inf) {
  d <- nrow(P)
  E <- O <- numeric(d); y <- Q <- numeric(0); terms <- NULL; Es <- Os <- NULL
  signals <- integer(0)
  for (s in seq_along(samples)) {
    g <- samples[[s]]; e <- sum(g) * P[, s]
    t <- ((O - E) + g) - e
    tm <- (t * t) / (E + e)
    q <- Reduce(`+`, tm, accumulate = FALSE, 0)
    terms <- cbind(terms, tm); Q <- c(Q, q)
    if (q <= k) { E <- O <- numeric(d); y <- c(y, 0) } else {
      r <- (q - k) / q; E <- (E + e) * r; O <- (g + O) * r; y <- c(y, q - k)
    }
    Es <- cbind(Es, E); Os <- cbind(Os, O)
    if (y[s] > h) { signals <- c(signals, s); E <- O <- numeric(d) }
  }
  list(y = y, Q = Q, terms = unname(terms), E = unname(Es), O = unname(Os),
       signals = signals)
}

# A logistic risk model fitted to N reference cases (a risk factor x), the
# chart watching M cases; used by the risk-model designs' tests.
riskCase <- function(N = 60, M = 6, seed = 5) {
  set.seed(seed)
  ref <- data.frame(x = rnorm(N))
  ref$y <- rbinom(N, 1, plogis(-0.5 + ref$x))
  cases <- data.frame(x = seq(-1, 1, length.out = M))
  list(ref = ref, cases = cases,
       fit = function(d) suppressWarnings(glm(y ~ x, binomial, data = d)),
       predict = function(f, cs) {
         p <- predict(f, cs, type = "response")
         cbind(alive = 1 - p, died = p)
       })
}
