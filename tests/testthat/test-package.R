# What an installed dorvik shows about itself: its citation, its vignette,
# the documented default of the searches' progress bar.

test_that("the citation names the authors as a team", {
  text <- format(utils::citation("dorvik"), style = "text")
  expect_match(text, "^The dorvik developers \\(")
  expect_false(grepl("developers d", text, fixed = TRUE))
})

test_that("the installed package lists its vignette", {
  v <- utils::vignette(package = "dorvik")$results
  expect_true("catCusum" %in% v[, "Item"])
})

test_that("the searches' progress default is the documented dorvikProgress()", {
  for (f in list(hSearch, kSearch)) {
    expect_identical(formals(f)$progress, quote(dorvikProgress()))
  }
  expect_identical(dorvikProgress(), dorvik:::.progressDefault())
})
