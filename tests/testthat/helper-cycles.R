# A plain-R reading of one replicate of the cycle estimator (the engine's
# cycleReplicate), taking the same draws in the same order: N0 cycles from
# rest to rest or past top, then N states per stage resampled
# systematically (one uniform) from those that passed the stage's level.
# draw() gives one time point: list(g, p), its counts and the chart's
# probabilities (times n) for it. Returns list(L, p, passed, steps, jumped):
# jumped counts the states that started a stage above its next level.
plainCycles <- function(k, levels, top, grid, N0, N, draw, d) {
  J <- length(levels)
  G <- length(grid)
  below <- function(x) sum(grid < x)
  levelOf <- function(j) if (j < J) levels[j + 1L] else top
  dL <- numeric(G + 1L); dC <- numeric(G + 1L)
  idx <- function(i) i + 1L
  nxt <- list(); steps <- 0; jumped <- 0
  firstAt <- if (J > 0L) below(levels[1L]) else G
  rest <- function() list(E = numeric(d), O = numeric(d), y = 0)
  for (c in seq_len(N0)) {
    s <- rest(); high <- 0; saved <- FALSE; t <- 0
    repeat {
      x <- draw()
      s <- plainStep(s, x$g, x$p, k); t <- t + 1
      if (s$y == 0) {
        a <- below(high); dL[idx(a)] <- dL[idx(a)] + t; dL[idx(G)] <- dL[idx(G)] - t
        break
      }
      if (!(s$y <= high)) {
        lv <- if (is.nan(s$y)) Inf else s$y
        a <- below(high); b <- below(lv)
        dL[idx(a)] <- dL[idx(a)] + t; dL[idx(b)] <- dL[idx(b)] - t
        high <- lv
        if (!saved && J > 0L && lv > levels[1L]) {
          nxt[[length(nxt) + 1L]] <- list(s = s, level = lv); saved <- TRUE
        }
        if (lv > top) break
      }
    }
    steps <- steps + t
    b <- min(below(high), firstAt)
    dC[1L] <- dC[1L] + 1; dC[idx(b)] <- dC[idx(b)] - 1
  }
  passed <- integer(J + 1L)
  passed[1L] <- length(nxt)
  for (j in seq_len(J)) {
    cur <- nxt; nxt <- list(); M <- length(cur)
    if (M == 0L) break
    from <- levels[j]; to <- levelOf(j)
    fromAt <- below(from); toAt <- if (j < J) below(to) else G
    u <- stats::runif(1)
    for (c in 0:(N - 1L)) {
      e <- min(floor((c + u) * M / N), M - 1) + 1
      st <- cur[[e]]; high <- st$level
      if (high > to) {
        nxt[[length(nxt) + 1L]] <- st; jumped <- jumped + 1
      } else {
        s <- st$s; t <- 0
        repeat {
          x <- draw()
          s <- plainStep(s, x$g, x$p, k); t <- t + 1
          if (s$y == 0) break
          if (!(s$y <= high)) {
            high <- if (is.nan(s$y)) Inf else s$y
            if (high > to) { nxt[[length(nxt) + 1L]] <- list(s = s, level = high); break }
          }
        }
        steps <- steps + t
      }
      b <- min(below(high), toAt)
      if (b > fromAt) { dC[idx(fromAt)] <- dC[idx(fromAt)] + 1; dC[idx(b)] <- dC[idx(b)] - 1 }
    }
    passed[j + 1L] <- length(nxt)
  }
  L <- p <- numeric(G)
  sumL <- 0; count <- 0; weight <- 1 / N0; stage <- 0L
  for (i in seq_len(G)) {
    while (stage < J && grid[i] >= levels[stage + 1L]) {
      weight <- weight * (passed[stage + 1L] / (if (stage == 0L) N0 else N))
      stage <- stage + 1L
      if (stage == 1L) weight <- weight * N0 / N
    }
    sumL <- sumL + dL[i]; count <- count + dC[i]
    L[i] <- sumL / N0; p[i] <- count * weight
  }
  list(L = L, p = p, passed = passed, steps = steps, jumped = jumped)
}

# The time points of plainCycles(): a fixed law (counts of one observation,
# or a sample of n, by rmultinom) against the chart's p0, or a case mix of
# equally weighted profiles (rows of P0 and P1), one drawn per time point by
# one uniform, then its sample.
fixedDraw <- function(p0, law = p0, n = 1) {
  function() list(g = as.vector(stats::rmultinom(1, n, law)), p = n * p0)
}
mixDraw <- function(P0, P1 = P0, n = 1) {
  M <- nrow(P0)
  function() {
    j <- if (M == 1L) 1L else min(floor(M * stats::runif(1)), M - 1) + 1
    list(g = as.vector(stats::rmultinom(1, n, P1[j, ])), p = n * P0[j, ])
  }
}
