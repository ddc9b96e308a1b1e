# The draws' own Mersenne-Twister and L'Ecuyer-CMRG uniforms against R's
# unif_rand(): the same uniforms and the same final .Random.seed over long
# streams, with the state stored and loaded again in between (as at an
# interrupt check), on an R error, and when a session goes over to
# unif_rand(); every other generator kind draws through unif_rand() itself.

useReplicaProbe <- function() {
  path <- probePath("draw_probe")
  if (!nzchar(path)) skip("draw probe not built (run `make test`)")
  if (!is.loaded("draw_probe_uniforms", PACKAGE = "draw_probe")) dyn.load(path)
}

# n uniforms through a session (session = TRUE) or unif_rand(), from the
# current .Random.seed; the uniforms, the generator the session took and the
# final .Random.seed.
probeUniforms <- function(n, session, every = 0L, useRAt = -1L, errorAt = -1L) {
  r <- .C("draw_probe_uniforms", as.integer(n), as.integer(session),
          as.integer(every), as.integer(useRAt), as.integer(errorAt),
          u = double(n), source = -1L, PACKAGE = "draw_probe")
  list(u = r$u, source = r$source,
       seed = get(".Random.seed", envir = globalenv()))
}

# Both ways from the state `seed` (a .Random.seed); the session's run with
# its options.
bothWays <- function(seed, n, ...) {
  assign(".Random.seed", seed, envir = globalenv())
  replica <- probeUniforms(n, TRUE, ...)
  assign(".Random.seed", seed, envir = globalenv())
  reference <- probeUniforms(n, FALSE)
  list(replica = replica, reference = reference)
}

replicaKinds <- list(
  "Mersenne-Twister"                        = list(c("Mersenne-Twister", "Inversion", "Rejection"), 1L),
  "Mersenne-Twister, Box-Muller, Rounding"  = list(c("Mersenne-Twister", "Box-Muller", "Rounding"), 1L),
  "L'Ecuyer-CMRG"                           = list(c("L'Ecuyer-CMRG", "Inversion", "Rejection"), 2L),
  "L'Ecuyer-CMRG, Kinderman-Ramage"         = list(c("L'Ecuyer-CMRG", "Kinderman-Ramage", "Rounding"), 2L)
)

test_that("the replicas give unif_rand()'s uniforms and final state over long streams", {
  useReplicaProbe()
  n <- 200000                      # 320 refills of the Mersenne-Twister's words
  for (name in names(replicaKinds)) withKinds(replicaKinds[[name]][[1]], {
    for (seed in c(1, 2026)) {
      set.seed(seed)
      start <- .Random.seed
      for (every in c(0L, 997L, 624L)) {   # stored and loaded again every `every`
        r <- bothWays(start, n, every = every)
        label <- sprintf("%s, seed %d, every %d", name, seed, every)
        expect_identical(r$replica$source, replicaKinds[[name]][[2]], label = label)
        expect_identical(r$replica$u, r$reference$u, label = label)
        expect_identical(r$replica$seed, r$reference$seed, label = label)
      }
    }
  })
})

test_that("the replicas follow R through the states at their edges", {
  useReplicaProbe()
  withKinds("Mersenne-Twister", {
    set.seed(11)
    base <- .Random.seed
    edge <- function(mti, zeroAt = NA) {
      s <- base
      s[2] <- as.integer(mti)
      if (!is.na(zeroAt)) s[3 + zeroAt] <- 0L   # word zeroAt (from 0) tempers to 0
      s
    }
    states <- list(
      "mti = 1"                      = edge(1),
      "mti = 623"                    = edge(623),
      "mti = 624 (refill first)"     = edge(624),
      "mti = 625 (never seeded)"     = edge(625),
      "mti = 5000"                   = edge(5000),
      "mti = 0 (R repairs it)"       = edge(0),
      "a zero word next (fixup)"     = edge(7, zeroAt = 7),
      "a zero word last (fixup)"     = edge(623, zeroAt = 623)
    )
    for (name in names(states)) {
      r <- bothWays(states[[name]], 3000, every = 100L)
      expect_identical(r$replica$source, 1L, label = name)
      expect_identical(r$replica$u, r$reference$u, label = name)
      expect_identical(r$replica$seed, r$reference$seed, label = name)
    }
    for (name in c("a zero word next (fixup)", "a zero word last (fixup)")) {
      r <- bothWays(states[[name]], 1)
      expect_identical(r$replica$u, 0.5 * 2.328306437080797e-10, label = name)
    }
  })
  withKinds("L'Ecuyer-CMRG", {
    m1 <- 4294967087; m2 <- 4294944443
    asSeed <- function(x) as.integer(ifelse(x > 2^31 - 1, x - 2^32, x))
    states <- list(
      "seeds near the moduli" = c(m1 - 1, m1 - 2, 1, m2 - 1, 0, m2 - 3),
      "one of each set zero"  = c(0, 0, 1, 0, 0, 1),
      "p1 = p2 at the start"  = c(12345, 12345, 12345, 12345, 12345, 12345)
    )
    for (name in names(states)) {
      r <- bothWays(c(10407L, asSeed(states[[name]])), 5000, every = 333L)
      expect_identical(r$replica$source, 2L, label = name)
      expect_identical(r$replica$u, r$reference$u, label = name)
      expect_identical(r$replica$seed, r$reference$seed, label = name)
    }
  })
})

test_that("every other kind, and a state out of R's layout, draw through unif_rand()", {
  useReplicaProbe()
  others <- c("Wichmann-Hill", "Marsaglia-Multicarry", "Super-Duper",
              "Knuth-TAOCP", "Knuth-TAOCP-2002", "user-supplied")
  for (kind in others) withKinds(kind, {
    if (kind == "user-supplied") {
      .C("draw_probe_script", as.double((1:5000) / 5001), 5000L, PACKAGE = "draw_probe")
      replica <- probeUniforms(5000, TRUE)
      .C("draw_probe_script", as.double((1:5000) / 5001), 5000L, PACKAGE = "draw_probe")
      reference <- probeUniforms(5000, FALSE)
      expect_identical(replica$u, (1:5000) / 5001)
    } else {
      set.seed(3)
      r <- bothWays(.Random.seed, 5000, every = 100L)
      replica <- r$replica
      reference <- r$reference
    }
    expect_identical(replica$source, 0L, label = kind)
    expect_identical(replica$u, reference$u, label = kind)
    expect_identical(replica$seed, reference$seed, label = kind)
  })
  withKinds("Mersenne-Twister", {
    set.seed(5)
    s <- .Random.seed
    s[2] <- -3L                      # an mti R itself would read out of bounds
    assign(".Random.seed", s, envir = globalenv())
    expect_identical(probeUniforms(0, TRUE)$source, 0L)
  })
})

test_that("an error stores the state after the last uniform, and a session can go over to unif_rand()", {
  useReplicaProbe()
  for (name in names(replicaKinds)[c(1, 3)]) withKinds(replicaKinds[[name]][[1]], {
    set.seed(8)
    start <- .Random.seed
    for (at in c(0L, 1L, 623L, 624L, 10000L)) {
      expect_error(probeUniforms(20000, TRUE, every = 1000L, errorAt = at),
                   "probe error")
      after <- get(".Random.seed", envir = globalenv())
      assign(".Random.seed", start, envir = globalenv())
      expect_identical(after, probeUniforms(at, FALSE)$seed,
                       label = sprintf("%s, error at %d", name, at))
      assign(".Random.seed", start, envir = globalenv())
    }
    for (at in c(0L, 700L, 15000L)) {
      r <- bothWays(start, 20000, every = 1000L, useRAt = at)
      label <- sprintf("%s, over to unif_rand() at %d", name, at)
      expect_identical(r$replica$u, r$reference$u, label = label)
      expect_identical(r$replica$seed, r$reference$seed, label = label)
    }
  })
})

test_that("getARL stopped at an interrupt check under L'Ecuyer-CMRG stores the state after the last draw", {
  skip_on_cran()
  on.exit(setTimeLimit(cpu = Inf, elapsed = Inf), add = TRUE)
  withKinds("L'Ecuyer-CMRG", {
    p <- c(.5, .25, .25)             # dyadic: rmultinom replays the draws
    interval <- ceiling(1e6 / length(p))
    set.seed(321)
    expect_error({
      setTimeLimit(elapsed = 0.5, transient = TRUE)
      callGetARL(h = 1e9, k = 0.5, p0 = p, nRep = 1e6)
    }, "time limit")
    setTimeLimit(cpu = Inf, elapsed = Inf)
    after <- .Random.seed
    set.seed(321)
    found <- 0
    for (i in 1:2000) {
      rmultinom(interval, 1, p)
      if (identical(.Random.seed, after)) { found <- i; break }
    }
    expect_gt(found, 0)
  })
})

test_that("getARL under both replicas reproduces the plain-R run over many draws", {
  cases <- list(
    "d = 4, in control" = list(h = 6, k = 0.5, p0 = rep(.25, 4), nRep = 100),
    "d = 2, shift, tau" = list(h = 4, k = 0.3, p0 = c(.5, .5), p1 = c(.25, .75),
                               nRep = 100, tau = 5)
  )
  for (name in names(replicaKinds)[c(1, 3)]) withKinds(replicaKinds[[name]][[1]], {
    for (case in names(cases)) {
      lib <- withSeed(77, function() do.call(callGetARL, cases[[case]]))
      ref <- withSeed(77, function() do.call(referenceGetARL, cases[[case]]))
      label <- paste(name, case, sep = ": ")
      expect_gt(sum(lib$value$runLengths), 1500)   # many draws, several refills
      expect_identical(lib$value$runLengths, ref$value$runLengths, label = label)
      expect_identical(lib$seed, ref$seed, label = label)
    }
  })
})

# L'Ecuyer-CMRG's replica makes its uniforms in batches of 128: the state it
# stores at any point, and so every uniform after a reload, must be R's
# whatever the point's place in a batch.
lecuyerBatch <- 128L
lecuyerStates <- function() {
  m1 <- 4294967087; m2 <- 4294944443
  asSeed <- function(x) as.integer(ifelse(x > 2^31 - 1, x - 2^32, x))
  withKinds("L'Ecuyer-CMRG", {
    set.seed(1)
    one <- .Random.seed
    set.seed(2026)
    list("seed 1" = one, "seed 2026" = .Random.seed,
         "seeds near the moduli" = c(10407L, asSeed(c(m1 - 1, m1 - 2, m1 - 3, m2 - 1, m2 - 2, m2 - 3))),
         "the second set zero"   = c(10407L, asSeed(c(5, 0, 7, 0, 0, 0))))
  })
}

test_that("L'Ecuyer-CMRG's replica stores R's state at every place of a batch", {
  useReplicaProbe()
  b <- lecuyerBatch
  states <- lecuyerStates()
  withKinds("L'Ecuyer-CMRG", {
    for (name in names(states)) {
      # Stored and loaded again every `every` uniforms: 1 stores at every
      # uniform; the odd ones meet each place of a batch over the stream.
      for (every in c(1L, 2L, 3L, b - 1L, b, b + 1L, 2L * b - 1L, 2L * b + 1L, 1000L)) {
        r <- bothWays(states[[name]], 40000, every = every)
        label <- sprintf("%s, every %d", name, every)
        expect_identical(r$replica$source, 2L, label = label)
        expect_identical(r$replica$u, r$reference$u, label = label)
        expect_identical(r$replica$seed, r$reference$seed, label = label)
      }
      # The state left after n uniforms, n on both sides of batch ends.
      for (n in c(0L, 1L, 2L, b - 1L, b, b + 1L, 2L * b - 1L, 2L * b, 2L * b + 1L, 12345L)) {
        r <- bothWays(states[[name]], n)
        label <- sprintf("%s, %d uniforms", name, n)
        expect_identical(r$replica$u, r$reference$u, label = label)
        expect_identical(r$replica$seed, r$reference$seed, label = label)
      }
    }
  })
})

test_that("L'Ecuyer-CMRG's replica hands over to unif_rand() and stops on an error anywhere in a batch", {
  useReplicaProbe()
  b <- lecuyerBatch
  states <- lecuyerStates()[1:3]
  places <- c(0L, 1L, b - 1L, b, b + 1L, 2L * b - 1L, 2L * b, 2L * b + 1L, 5000L)
  withKinds("L'Ecuyer-CMRG", {
    for (name in names(states)) {
      start <- states[[name]]
      for (at in places) {
        for (every in c(0L, 100L)) {
          r <- bothWays(start, 6000, every = every, useRAt = at)
          label <- sprintf("%s, over to unif_rand() at %d, every %d", name, at, every)
          expect_identical(r$replica$u, r$reference$u, label = label)
          expect_identical(r$replica$seed, r$reference$seed, label = label)
        }
        assign(".Random.seed", start, envir = globalenv())
        expect_error(probeUniforms(6000, TRUE, every = 77L, errorAt = at), "probe error")
        after <- get(".Random.seed", envir = globalenv())
        assign(".Random.seed", start, envir = globalenv())
        expect_identical(after, probeUniforms(at, FALSE)$seed,
                         label = sprintf("%s, error at %d", name, at))
      }
    }
  })
})

test_that("a user's interrupt at the session's check leaves R's state after the uniforms taken", {
  useReplicaProbe()
  b <- lecuyerBatch
  # The uniforms through a session, interrupted before uniform `at`; whether
  # the interrupt ended the call, and the .Random.seed it left.
  interrupted <- function(n, at) {
    r <- tryCatch(.C("draw_probe_interrupted", as.integer(n), as.integer(at),
                     u = double(n), PACKAGE = "draw_probe"),
                  interrupt = function(e) "interrupted")
    list(stopped = identical(r, "interrupted"),
         seed = get(".Random.seed", envir = globalenv()))
  }
  kinds <- c(replicaKinds[c(1, 3)], list("Wichmann-Hill" = list("Wichmann-Hill", 0L)))
  for (name in names(kinds)) withKinds(kinds[[name]][[1]], {
    set.seed(99)
    start <- .Random.seed
    for (at in c(0L, 1L, b - 1L, b, b + 1L, 2L * b - 1L, 2L * b, 2L * b + 1L, 623L, 624L, 625L, 3000L)) {
      assign(".Random.seed", start, envir = globalenv())
      r <- interrupted(4000, at)
      assign(".Random.seed", start, envir = globalenv())
      label <- sprintf("%s, interrupted at %d", name, at)
      expect_true(r$stopped, label = label)
      expect_identical(r$seed, probeUniforms(at, FALSE)$seed, label = label)
    }
    # Without an interrupt the call runs to its end, on R's stream.
    assign(".Random.seed", start, envir = globalenv())
    r <- interrupted(4000, -1L)
    assign(".Random.seed", start, envir = globalenv())
    expect_false(r$stopped, label = name)
    expect_identical(r$seed, probeUniforms(4000, FALSE)$seed, label = name)
  })
})

test_that("draws through the plan under L'Ecuyer-CMRG end on rmultinom's state after any number of draws", {
  useReplicaProbe()
  # n size-1 draws between one load and one store, through the plan or
  # rmultinom; the counts and the .Random.seed left.
  draws <- function(prob, n, viaPlan) {
    d <- length(prob)
    r <- .C("draw_probe_draws", as.double(prob), d, as.integer(n),
            as.integer(viaPlan), g = integer(d * n), used = integer(n),
            planned = 0L, PACKAGE = "draw_probe")
    list(planned = r$planned, g = r$g, seed = get(".Random.seed", envir = globalenv()))
  }
  vectors <- list("d = 5, equal" = rep(.2, 5),             # about 2.8 uniforms a draw
                  "d = 3, dyadic" = c(.5, .25, .25),
                  "d = 12, one likely last" = c(rep(.01, 11), .89))
  withKinds("L'Ecuyer-CMRG", {
    set.seed(404)
    start <- .Random.seed
    for (name in names(vectors)) {
      for (n in c(1:150, 999L)) {       # every number of draws over a few batches
        assign(".Random.seed", start, envir = globalenv())
        plan <- draws(vectors[[name]], n, TRUE)
        assign(".Random.seed", start, envir = globalenv())
        ref <- draws(vectors[[name]], n, FALSE)
        label <- sprintf("%s, %d draws", name, n)
        expect_identical(plan$planned, 1L, label = label)
        expect_identical(plan$g, ref$g, label = label)
        expect_identical(plan$seed, ref$seed, label = label)
      }
    }
  })
})
