# hSearch() and kSearch() refuse every bad argument by name, before any draw.

goodH <- list(k = 1, p0 = rep(0.2, 5), arl0 = 50, nRep = 100)
goodK <- list(p0 = rep(0.25, 4), p1 = c(0.4, 0.2, 0.2, 0.2), arl0 = 50,
              kValues = c(0.5, 1), nRep = 100, tau = 0)

# One row per bad value: the argument, the value, a fragment that says what
# is wrong, and (where it is not the argument itself) the name the message
# must quote.
badH <- list(
  list("k", -1, "single finite number >= 0"),
  list("k", NA, "single finite number"),
  list("k", c(1, 2), "length 2"),
  list("k", "1", "character"),
  list("k", 4, "must be below 4"),
  list("k", 7, "never signals"),
  list("p0", c(0.5, 0.6), "sum to 1"),
  list("p0", c(0.5, 0.5, 0), "entry 3 is 0"),
  list("p0", 1, "at least two"),
  list("arl0", 1, "> 1 and < 25001"),
  list("arl0", 0.5, "> 1 and < 25001"),
  list("arl0", 25001, "> 1 and < 25001"),
  list("arl0", Inf, "single finite number"),
  list("arl0", NA, "single finite number"),
  list("arl0", c(100, 200), "length 2"),
  list("arl0", "370", "character"),
  list("nRep", 0, "whole number from 1"),
  list("nRep", 1.5, "whole number"),
  list("nRep", NA, "whole number"),
  list("nRep", "10", "character"),
  list("Lh", -1, "single finite number >= 0"),
  list("Lh", NA, "single finite number"),
  list("Lh", Inf, "single finite number"),
  list("Uh", -1, "single finite number >= 0"),
  list("Uh", Inf, "single finite number"),
  list("cl", "localhost", "must be a cluster"),
  list("Uh", c(5, 6), "length 2"),
  list("Uh", 0, "greater than 'Lh' = 0"),
  list("tol", 0, "> 0 and < 1"),
  list("tol", 1, "> 0 and < 1"),
  list("tol", -0.1, "> 0 and < 1"),
  list("tol", NA, "single finite number"),
  list("maxProbes", 1, "whole number from 2"),
  list("maxProbes", 2.5, "whole number"),
  list("maxProbes", NA, "whole number"),
  list("progress", NA, "TRUE or FALSE"),
  list("progress", "yes", "TRUE or FALSE"),
  list("progress", c(TRUE, FALSE), "TRUE or FALSE")
)

badK <- list(
  list("p0", c(0.5, 0.6), "sum to 1"),
  list("p0", c(0.5, 0.5, 0), "entry 3 is 0"),
  list("p1", c(0.5, 0.5), "same length as 'p0'"),
  list("p1", c(0.5, 0.6, 0.1, -0.2), ">= 0"),
  list("p1", c(0.3, 0.3, 0.3, 0.3), "sum to 1"),
  list("arl0", 1, "> 1 and < 25001"),
  list("arl0", 30000, "> 1 and < 25001"),
  list("arl0", NA, "single finite number"),
  list("kValues", numeric(0), "non-empty"),
  list("kValues", c(0.5, NA), "entry 2"),
  list("kValues", c(0.5, Inf), "finite"),
  list("kValues", c(0.5, -1), "entry 2 is -1"),
  list("kValues", "1", "numeric"),
  list("kValues", c(0.5, 1, 0.5), "entry 3 repeats 0.5"),
  list("kValues", c(0.5, 3), "every entry below 3.*entry 2 is 3"),
  list("nRep", 0, "whole number from 1"),
  list("nRep", 2.5, "whole number"),
  list("tau", -1, "whole number from 0 to 25000"),
  list("tau", 25001, "whole number from 0 to 25000"),
  list("tau", 0.5, "whole number"),
  list("progress", NA, "TRUE or FALSE"),
  # Arguments passed on to hSearch() are checked too, for every k.
  list("Uh", -1, "'Uh' must"),
  list("tol", 2, "'tol' must"),
  list("maxProbes", 0, "'maxProbes' must")
)

expectRefusal <- function(fun, good, row) {
  args <- c(good, progress = FALSE)
  args[row[[1]]] <- list(row[[2]])
  named <- if (length(row) > 3L) row[[4]] else row[[1]]
  label <- sprintf("%s = %s", row[[1]], deparse(row[[2]]))
  state <- rngState()
  err <- expect_error(do.call(fun, args), label = label)
  expect_match(conditionMessage(err), sprintf("'%s'", named), fixed = TRUE,
               label = label)
  expect_match(conditionMessage(err), row[[3]], label = label)
  # Nothing was drawn.
  expect_identical(get(".Random.seed", envir = globalenv()), state,
                   label = label)
}

test_that("hSearch() refuses each bad argument by name, before any draw", {
  for (row in badH) expectRefusal(hSearch, goodH, row)
})

test_that("kSearch() refuses each bad argument by name, before any draw", {
  for (row in badK) expectRefusal(kSearch, goodK, row)
})

test_that("kSearch() takes the search's settings as arguments of its own, and no others", {
  # Lh, Uh, tol and maxProbes are kSearch()'s own arguments (it had them
  # through '...'); any other name is refused by R, before any draw.
  expect_true(all(c("Lh", "Uh", "tol", "maxProbes") %in% names(formals(kSearch))))
  expect_false("..." %in% names(formals(kSearch)))
  for (extra in list(list(hTol = 0.1), list(foo = 1), list(k = 1))) {
    state <- rngState()
    expect_error(do.call(kSearch, c(goodK, progress = FALSE, extra)),
                 sprintf("unused argument \\(%s", names(extra)))
    expect_identical(get(".Random.seed", envir = globalenv()), state)
  }
})

test_that("the good arguments of the tables are accepted", {
  set.seed(1)
  hs <- do.call(hSearch, c(goodH, progress = FALSE))
  expect_identical(class(hs), c("dorvikHSearch", "dorvikSearch"))
  set.seed(1)
  ks <- suppressWarnings(do.call(kSearch, c(goodK, progress = FALSE)))
  expect_identical(class(ks), c("dorvikKSearch", "dorvikSearch"))
  # One status and one field of findings (a text each) in both.
  expect_identical(ks$status, "done")
  for (res in list(hs, ks)) {
    expect_type(res$messages, "character")
    expect_false(any(c("message", "interrupted") %in% names(res)))
  }
})

test_that("a start Lh beyond the cap's reach is named in the error", {
  # with and without the first runs going ahead (a pilot from nRep = 2000)
  for (nRep in c(100, 2000)) {
    set.seed(1)
    err <- tryCatch(hSearch(k = 1, p0 = rep(0.2, 5), Lh = 1e300, nRep = nRep,
                            progress = FALSE), error = function(e) e)
    expect_s3_class(err, "dorvikUnreachable")
    expect_match(conditionMessage(err), "at (h = )?Lh = 1e\\+300")
    expect_match(conditionMessage(err), "choose a smaller 'Lh'$")
  }
})
