# The step function ARL(h) from records, and its exact inversion, on small
# record sets made by hand.

# Three runs. Run 1: records 1 at time 2, 2 at 5, 4 at 9; run 2: 2 at 3, 3
# at 4, 5 at 7; run 3: 2 at 1, 6 at 10. The level 2 is shared by all three
# runs (an atom); the curve is determined below 4, the least last record.
three <- list(list(c(1, 2), c(2, 5), c(4, 9)),
              list(c(2, 3), c(3, 4), c(5, 7)),
              list(c(2, 1), c(6, 10)))

test_that("the pieces of the curve are the run lengths' means between levels", {
  cv <- curveFromRecords(recordsOf(three), nRep = 3L, tau = 0L)
  expect_identical(cv$h, c(0, 1, 2, 3))
  expect_identical(cv$upper, c(1, 2, 3, 4))
  expect_identical(cv$hEnd, 4)
  expect_equal(cv$ARL, c(2, 3, 23 / 3, 26 / 3))
  expect_identical(cv$atom, c(FALSE, FALSE, TRUE, FALSE))
  expect_identical(cv$runs, rep(3L, 4))
  # Each piece agrees with the plain reading at a point inside it.
  for (j in seq_along(cv$h)) {
    ref <- curveAt(recordsOf(three), cv$h[j] + 0.5)
    expect_equal(c(cv$ARL[j], cv$SE[j]), unname(ref[c("ARL", "SE")]))
  }
  # At exactly a level, a run whose statistic equals h continues.
  expect_identical(ns$.pieceAt(cv, c(0, 0.999, 1, 2, 3.999, 4, -1)),
                   c(1L, 1L, 2L, 3L, 4L, NA, NA))
})

test_that("runs ending before tau are left out at each h", {
  cv <- curveFromRecords(recordsOf(three), nRep = 3L, tau = 4L)
  # [0, 1): lengths 2, 3, 1, all before tau; [1, 2): only 5 is accepted.
  expect_identical(cv$runs, c(0L, 1L, 3L, 3L))
  expect_equal(cv$ARL, c(NA, 1, 11 / 3, 14 / 3))
  ref <- curveAt(recordsOf(three), 2.5, tau = 4)
  expect_equal(cv$SE[3], unname(ref[["SE"]]))
})

test_that("a capped run counts 25001 from its last record on", {
  runs <- list(list(c(1, 2), c(Inf, 25001)), list(c(3, 4)))
  cv <- curveFromRecords(recordsOf(runs), nRep = 2L, tau = 10L)
  expect_identical(cv$h, c(0, 1))
  expect_identical(cv$hEnd, 3)
  expect_identical(cv$capped, c(0L, 1L))
  expect_equal(cv$ARL, c(NA, 25001 - 10))
})

test_that("inversion returns the middle of the first piece at the target", {
  cv <- curveFromRecords(recordsOf(three), nRep = 3L, tau = 0L)
  # Smooth crossing: 8 lies between 23/3 and 26/3, at the level 3.
  inv <- invertCurve(cv, 8)
  expect_identical(inv$piece, 4L)
  expect_identical(inv$h, 3.5)
  expect_equal(inv$below, 23 / 3)
  expect_false(inv$step)
  # A crossing at the atom: a true step, the ARL on both sides reported.
  inv <- invertCurve(cv, 5)
  expect_identical(c(inv$piece, inv$h, inv$at), c(3, 2.5, 2))
  expect_true(inv$step)
  expect_identical(inv$below, 3)
  # Out of reach below the least undetermined level; a search from h >= Lh.
  expect_null(invertCurve(cv, 9))
  expect_identical(invertCurve(cv, 2.5, from = 1.5)$h, 1.75)
})

test_that("levels a few ulp apart are one atom, and h stays clear of them", {
  two <- 2 * (1 + 4 * .Machine$double.eps)
  runs <- three
  runs[[3]][[1]][1] <- two            # run 3's record lies 4 ulp above 2
  cv <- curveFromRecords(recordsOf(runs), nRep = 3L, tau = 0L)
  expect_identical(cv$h, c(0, 1, 2, two, 3))
  expect_identical(cv$atom[3:4], c(TRUE, TRUE))
  # The ARL first reaches 5 on the piece just above 2, inside the cluster;
  # the inversion moves above the whole cluster.
  inv <- invertCurve(cv, 5)
  expect_true(inv$step)
  expect_identical(inv$h, two + (3 - two) / 2)
  expect_identical(inv$below, 3)
})

test_that("fewer than three distinct runs at a level are noise, not a step", {
  # Runs 1 and 2 share the level 2; run 1 has two records there, a few ulp
  # apart (rounding), which must not count as two runs.
  runs <- list(list(c(2, 2), c(2 * (1 + 2 * .Machine$double.eps), 3), c(9, 4)),
               list(c(2, 5), c(9, 6)),
               list(c(3, 1), c(9, 8)))
  cv <- curveFromRecords(recordsOf(runs), nRep = 3L, tau = 0L)
  expect_false(any(cv$atom))
  expect_false(invertCurve(cv, 4)$step)
})
