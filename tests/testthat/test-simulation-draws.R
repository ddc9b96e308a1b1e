# The size-1 draw against R's rmultinom itself (called from C, so that p is
# not divided by its sum first). On scripted uniforms placed on and next to
# every threshold of the draw, fed by the draw probe's user-supplied
# generator, both must give the same counts and take the same number of
# uniforms, draw by draw; and getARL must reproduce a run that draws each
# observation with rmultinom between its own load and store of the state,
# under every built-in generator.

useDrawProbe <- function() {
  path <- probePath("draw_probe")
  if (!nzchar(path)) skip("draw probe not built (run `make test`)")
  if (!is.loaded("draw_probe_draws", PACKAGE = "draw_probe")) dyn.load(path)
}

# Evaluates code under the generator kind `kind`, then restores the session's
# kind and state.
underKind <- function(kind, code) {
  old <- RNGkind()
  seed <- get0(".Random.seed", envir = globalenv(), inherits = FALSE)
  on.exit({
    RNGkind(old[1], old[2], old[3])
    if (is.null(seed)) rm(".Random.seed", envir = globalenv())
    else assign(".Random.seed", seed, envir = globalenv())
  })
  suppressWarnings(RNGkind(kind))        # Marsaglia-Multicarry warns
  code
}

# nDraws draws from prob through the plan (viaPlan) or rmultinom, the
# scripted generator (if the kind is user-supplied) starting on `uniforms`.
probeDraws <- function(prob, nDraws, viaPlan, uniforms = numeric()) {
  .C("draw_probe_script", as.double(uniforms), length(uniforms),
     PACKAGE = "draw_probe")
  d <- length(prob)
  r <- .C("draw_probe_draws", as.double(prob), d, as.integer(nDraws),
          as.integer(viaPlan), g = integer(d * nDraws),
          used = integer(nDraws), planned = 0L, NAOK = TRUE,
          PACKAGE = "draw_probe")
  list(g = r$g, used = r$used, planned = r$planned == 1L)
}

planTests <- function(prob) {
  d <- length(prob)
  r <- .C("draw_probe_tests", as.double(prob), d, n = 0L, q = double(d),
          f = double(d), category = integer(d), hitBelow = integer(d),
          PACKAGE = "draw_probe")
  i <- seq_len(r$n)
  data.frame(q = r$q[i], f = r$f[i], category = r$category[i] + 1L,
             hitBelow = r$hitBelow[i] == 1L)
}

# x and its neighbours 1 and 2 places away, at x's spacing and at half of it
# (the spacing just below a power of two).
around <- function(x) {
  step <- 2^(floor(log2(x)) - 52)
  unique(x + c(0, -2, -1, 1, 2, -4, -3, 3, 4) * step / 2)
}

drawVectors <- list(
  "one category"          = 1,
  "halves"                = c(.5, .5),
  "equal, d = 4"          = rep(1 / 4, 4),
  "equal, d = 5"          = rep(1 / 5, 5),
  "equal, d = 20"         = rep(1 / 20, 20),
  "squares, d = 12"       = (1:12)^2 / sum((1:12)^2),
  "sum off by 1e-8"       = c(.13, .07, .31, .22, .27) * (1 + 1e-8),
  "first above one half"  = c(.7, .2, .1),
  "zeros anywhere"        = c(0, .3, 0, .45, .25, 0),
  "tiny entries"          = c(1e-300, .6, 5e-324, .4),
  "certain by rounding"   = c(.1, .2, .7, 0),    # 0.7 / (1 - .1 - .2) rounds to 1
  "last category zero"    = c(.3, .7, 0)
)

# On R 4.0.0 to 4.4 the plan is made for every vector rmultinom accepts (a
# later R makes it only where both readings of rbinom's first term agree).
verifiedR <- getRversion() >= "4.0.0" && getRversion() < "4.5.0"

test_that("the plan takes rmultinom's uniforms and categories at every threshold", {
  useDrawProbe()
  underKind("user-supplied", {
    onThreshold <- inRedraw <- 0
    for (name in names(drawVectors)) {
      prob <- drawVectors[[name]]
      if (verifiedR) expect_true(probeDraws(prob, 0, TRUE)$planned, label = name)
      tests <- planTests(prob)
      # Uniforms that miss each test, to reach the next one.
      miss <- ifelse(tests$hitBelow, tests$q + tests$f / 2, tests$q / 2)
      differ <- character()
      for (i in seq_len(nrow(tests))) {
        q <- tests$q[i]; f <- tests$f[i]
        for (u in c(around(q), around(q + f))) {
          script <- c(miss[seq_len(i - 1)], u)
          plan <- probeDraws(prob, 1, TRUE, script)
          ref <- probeDraws(prob, 1, FALSE, script)
          if (!identical(plan[c("g", "used")], ref[c("g", "used")])) {
            differ <- c(differ, sprintf("test %d, u = %a", i, u))
          }
          onThreshold <- onThreshold + (u == q)
          inRedraw <- inRedraw + (u >= q && !(u - q < f))
        }
      }
      expect_identical(differ, character(), label = name)
      # A stream of spread uniforms: many draws in a row.
      stream <- (seq_len(3000) * 0.6180339887498949) %% 1
      plan <- probeDraws(prob, 1000, TRUE, stream)
      ref <- probeDraws(prob, 1000, FALSE, stream)
      expect_identical(plan$g, ref$g, label = name)
      expect_identical(plan$used, ref$used, label = name)
    }
    # The scripts reach what random streams almost never do.
    expect_gt(onThreshold, 0)
    expect_gt(inRedraw, 0)
  })
})

test_that("vectors rmultinom refuses or marks NA draw through rmultinom", {
  useDrawProbe()
  refused <- list("sum above 1" = c(.5, .6), "NA" = c(.5, NA, .5),
                  "negative" = c(1.5, -.5), "entry above 1" = c(2, -1, 0),
                  "no category" = numeric())
  for (name in names(refused)) {
    expect_false(probeDraws(refused[[name]], 0, TRUE)$planned, label = name)
  }
  underKind("Mersenne-Twister", {
    set.seed(5)
    plan <- probeDraws(c(.5, NA, .5), 3, TRUE)
    set.seed(5)
    ref <- probeDraws(c(.5, NA, .5), 3, FALSE)
    expect_identical(plan$g, ref$g)
    expect_true(anyNA(plan$g))
  })
})

kindCases <- list(
  "in control, d = 5"     = list(h = 4, k = 0.5, p0 = rep(.2, 5), nRep = 15),
  "shift, sum off"        = list(h = 3, k = 0.5,
                                 p0 = c(.13, .07, .31, .22, .27) * (1 + 1e-8),
                                 p1 = c(.3, .1, .25, .15, .2), nRep = 15,
                                 tau = 4),
  "p1 with a zero"        = list(h = 2, k = 0.3, p0 = c(.6, .3, .1),
                                 p1 = c(.8, 0, .2), nRep = 15, tau = 2)
)
kinds <- c("Wichmann-Hill", "Marsaglia-Multicarry", "Super-Duper",
           "Mersenne-Twister", "Knuth-TAOCP", "Knuth-TAOCP-2002",
           "L'Ecuyer-CMRG")

test_that("getARL reproduces a run drawn with rmultinom under every generator", {
  useDrawProbe()
  rmultinomC <- function(p) probeDraws(p, 1, FALSE)$g
  for (kind in kinds) underKind(kind, {
    for (name in names(kindCases)) {
      args <- kindCases[[name]]
      seed <- 20 + match(name, names(kindCases))
      lib <- withSeed(seed, function() do.call(callGetARL, args))
      ref <- withSeed(seed, function()
        do.call(referenceGetARL, c(args, list(draw = rmultinomC))))
      label <- paste(kind, name, sep = ": ")
      expect_identical(lib$value$runLengths, ref$value$runLengths, label = label)
      expect_identical(lib$value$ARL, ref$value$ARL, label = label)
      expect_identical(lib$value$SE, ref$value$SE, label = label)
      expect_identical(lib$seed, ref$seed, label = label)
    }
  })
})
