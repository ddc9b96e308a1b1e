# What an installed dorvik shows about itself: its citation, its vignettes,
# the documented default of the searches' progress bar.

test_that("the citation names the authors as a team", {
  text <- format(utils::citation("dorvik"), style = "text")
  expect_match(text, "^The dorvik developers \\(")
  expect_false(grepl("developers d", text, fixed = TRUE))
})

test_that("the installed package lists its vignettes", {
  v <- utils::vignette(package = "dorvik")$results
  for (name in c("catCusum", "design", "native")) {
    expect_true(name %in% v[, "Item"], label = name)
  }
})

test_that("the searches' progress default is the documented dorvikProgress()", {
  for (f in list(hSearch, kSearch)) {
    expect_identical(formals(f)$progress, quote(dorvikProgress()))
  }
  expect_identical(dorvikProgress(), dorvik:::.progressDefault())
})
