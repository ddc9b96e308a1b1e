# The entry point validates nothing, but a probability vector with an entry
# that is NaN, negative or above 1 has a defined result: such a vector
# draws through rmultinom, which takes no uniform and marks the first bad
# entry NA (R's NA_integer_, -2^31, as the chart reads it), and every other
# count is 0. Before, the counts after the bad entry were never written and
# the chart read whatever the memory held.

# The draw of the documented rule: rmultinom's own for a valid vector.
badAwareDraw <- function(p) {
  bad <- which(!is.finite(p) | p < 0 | p > 1)
  if (length(bad) == 0L) return(as.vector(rmultinom(1, 1, p)))
  g <- numeric(length(p))
  g[bad[1L]] <- -2^31
  g
}

# Leaves freed blocks of the size of a small count vector filled with
# 0x7f bytes (every int 2139062143), half of them among live ones so that
# the pages stay; the next small allocations reuse them.
poisonSmallBlocks <- function() {
  blocks <- lapply(seq_len(20000), function(i) as.raw(rep(0x7f, 12)))
  blocks[c(TRUE, FALSE)] <- list(NULL)
  invisible(gc())
  blocks
}

badCases <- list(
  # A negative reference entry makes its term hugely negative: every step
  # resets and every run reaches the cap. A count left unset (0x7f...) in
  # the nearly empty third category outweighed it and signalled at once.
  "negative in p0" = list(h = 3, k = 0.5, p0 = c(.5, -1, .001), nRep = 40,
                          want = 25001),
  "NaN in p0"      = list(h = 3, k = 0.5, p0 = c(.3, NaN, .3, .4), nRep = 40,
                          want = 1),
  "above 1 in p1"  = list(h = 3, k = 0.5, p0 = c(.5, .3, .2),
                          p1 = c(.2, 1.5, -.7), nRep = 40, want = 1),
  # tau > 0: valid draws from p0 (uniforms taken), then the bad p1.
  "negative in p1 after tau" = list(h = 3, k = 0.5, p0 = rep(.25, 4),
                                    p1 = c(.25, -.25, .5, .5), tau = 3,
                                    nRep = 40, want = NULL)
)

test_that("a bad entry in p0 or p1 gives the documented run lengths, in poisoned memory too", {
  for (name in names(badCases)) {
    cs <- badCases[[name]]
    args <- cs[setdiff(names(cs), "want")]
    for (poisoned in c(FALSE, TRUE)) {
      keep <- if (poisoned) poisonSmallBlocks()
      lib <- withSeed(7, function() do.call(callGetARL, args))
      rm(keep)
      ref <- withSeed(7, function()
        do.call(referenceGetARL, c(args, list(draw = badAwareDraw))))
      label <- sprintf("%s%s", name, if (poisoned) ", poisoned" else "")
      expect_identical(lib$value$runLengths, ref$value$runLengths, label = label)
      expect_identical(lib$value$ARL, ref$value$ARL, label = label)
      expect_identical(lib$value$SE, ref$value$SE, label = label)
      expect_identical(lib$seed, ref$seed, label = label)
      if (!is.null(cs$want)) {
        expect_identical(lib$value$runLengths, rep(cs$want, cs$nRep), label = label)
      }
    }
  }
})

test_that("a draw from a bad vector takes no uniform", {
  # Only the bad vector is drawn from (tau = 0): the generator is untouched.
  set.seed(11)
  before <- .Random.seed
  res <- callGetARL(h = 3, k = 0.5, p0 = c(.5, .3, .2), p1 = c(.5, NaN, .5),
                    nRep = 25)
  expect_identical(.Random.seed, before)
  expect_identical(res$runLengths, rep(1, 25))
})
