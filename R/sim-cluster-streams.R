# Random-number streams of the clustered estimate.
#
# One base seed for the L'Ecuyer-CMRG generator is drawn from the caller's
# generator: six uniforms (runif(6)), one per seed component, whatever the
# caller's RNG kind is. Nothing else of the caller's stream is used, so a
# clustered call advances .Random.seed by exactly runif(6) and the caller's RNG
# kind never changes. Chunk i then draws from stream i after the base seed:
# nextRNGStream() applied i times. The streams depend only on the caller's
# state and the chunk index, never on which worker runs a chunk.

# Moduli of the two component generators of L'Ecuyer-CMRG.
.lecuyerModuli <- c(4294967087, 4294967087, 4294967087,
                    4294944443, 4294944443, 4294944443)

# .Random.seed[1] of L'Ecuyer-CMRG with Inversion normals and Rejection
# sampling; the chunks draw only uniforms (through rmultinom), so the normal
# and sample kinds do not matter, but they are fixed so that a chunk's state
# does not depend on the worker's settings.
.lecuyerKind <- 10407L

# A valid L'Ecuyer-CMRG .Random.seed made from six uniforms of the caller's
# generator: each component is in [0, modulus) and neither triple is all zero.
.clusterBaseSeed <- function() {
  s <- floor(stats::runif(6L) * .lecuyerModuli)
  if (all(s[1:3] == 0)) s[1L] <- 1
  if (all(s[4:6] == 0)) s[4L] <- 1
  # Components are unsigned 32-bit values stored in R's signed integers.
  s <- ifelse(s >= 2^31, s - 2^32, s)
  c(.lecuyerKind, as.integer(s))
}

# Seeds of n consecutive streams after the base seed, as a list in chunk order.
.chunkSeeds <- function(n, base = .clusterBaseSeed()) {
  seeds <- vector("list", n)
  s <- base
  for (i in seq_len(n)) {
    s <- parallel::nextRNGStream(s)
    seeds[[i]] <- s
  }
  seeds
}
