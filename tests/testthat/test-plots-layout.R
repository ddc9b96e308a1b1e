# The plots at the sizes users draw them (480 x 480 and 800 x 600 pixels):
# legends that hide no limit line, panels side by side with titles of one
# size, axis titles that fit their panel and say what the axis is.

layoutCases <- local({
  cache <- NULL
  function() {
    if (!is.null(cache)) return(cache)
    p0 <- rep(0.25, 4)
    p1 <- c(0.4, 0.2, 0.2, 0.2)
    set.seed(5)
    ref <- sample(1:4, 300, TRUE)
    cache <<- list(
      # (at a true step of the statistic: its own legend entry)
      search = suppressWarnings(hSearch(1, p0, arl0 = 100, nRep = 500, progress = FALSE)),
      alarm = suppressWarnings(hSearch(1, p0, within = 30, alpha = 0.2, nRep = 500,
                                       progress = FALSE)),
      adjusted = suppressWarnings(hSearch(1, reference = ref, arl0 = 100, nRep = 500,
                                          nBoot = 100, nRepBoot = 150, progress = FALSE)),
      profile = arlProfile(8, 1, p0, list(p0, p1), shift = c(0, 1), nRep = 300),
      delay = delayProfile(8, 1, p0, p1, tau = c(0, 20, 60), nRep = 500),
      grid = suppressWarnings(kSearch(reference = ref, p1 = p1, arl0 = 100,
                                      kValues = c(0.5, 1), nRep = 300, nBoot = 50,
                                      nRepBoot = 100, progress = FALSE)))
    cache
  }
})
sizes <- list(c(480, 480), c(800, 600))

test_that("no legend of a design or profile plot reaches into a plotting region", {
  for (name in names(layoutCases())) for (sz in sizes) {
    p <- plotParts(function() plot(layoutCases()[[name]]), sz[1L], sz[2L])
    expect_gte(NROW(p$legends), 1L)
    expect_false(any(p$legends$inside),
                 label = sprintf("%s at %d x %d: %s", name, sz[1L], sz[2L],
                                 paste(p$legends$text[p$legends$inside], collapse = "; ")))
  }
})

test_that("the adjusted design's two panels have titles and axis titles of one size", {
  for (sz in sizes) {
    t <- plotParts(function() plot(layoutCases()$adjusted), sz[1L], sz[2L])$titles
    main <- t[t$kind == "main", ]
    expect_identical(sort(unique(main$panel)), c(1L, 2L))
    expect_length(unique(main$cex), 1L)
    expect_length(unique(t$cex[t$kind != "main" & nzchar(t$text)]), 1L)
    expect_false(any(t$long))
  }
})

test_that("the contributions panel's axis title fits the panel's height", {
  x <- catCusum(window(Nile, start = 1898), k = 0.25, h = 6.3,
                reference = window(Nile, end = 1897),
                breaks = catBreaks(window(Nile, end = 1897), d = 3), restart = TRUE)
  for (sz in sizes) {
    t <- plotParts(function() plot(x), sz[1L], sz[2L])$titles
    ylab <- t[t$kind == "ylab", ]
    expect_identical(nrow(ylab), 2L)
    expect_false(any(ylab$long), label = paste(ylab$text, collapse = "; "))
    expect_match(ylab$text[2L], "distance")
  }
})

test_that("an ARL profile's x axis is titled by a variable's name, not a deparsed call", {
  p0 <- rep(0.25, 4)
  p1 <- list(p0, c(0.4, 0.2, 0.2, 0.2), c(0.5, 0.2, 0.2, 0.1))
  delta <- c(0, 0.15, 0.25)
  set.seed(1)
  byCall <- arlProfile(8, 1, p0, p1, shift = c(0, 0.15, 0.25), nRep = 200)
  set.seed(1)
  byName <- arlProfile(8, 1, p0, p1, shift = delta, nRep = 200)
  xlab <- function(x) {
    t <- plotParts(function() plot(x))$titles
    t$text[t$kind == "xlab" & nzchar(t$text)]
  }
  expect_identical(xlab(byCall), "shift")
  expect_identical(xlab(byName), "delta")
  # the caller's own title still wins
  t <- plotParts(function() plot(byCall, xlab = "odds ratio"))$titles
  expect_true("odds ratio" %in% t$text[t$kind == "xlab"])
})
