# referenceSize(): the plug-in designs' true in-control ARL per reference
# size, and the adjusted limit's price.

small <- function(...) {
  referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), arl0 = 20, nSamples = 12,
                nBoot = 50, nRep = 300, nRepBoot = 150, progress = FALSE, ...)
}

test_that("each design's true in-control ARL agrees with independent runs", {
  set.seed(21)
  rs <- suppressWarnings(small(m = 40))
  expect_identical(dim(rs$references), c(12L, 3L))
  expect_true(all(rowSums(rs$references) == 40))
  expect_identical(rs$table$charts, 12L)
  # The first reference's chart at its plug-in and its adjusted limit, with
  # the data from p0.
  chart <- rs$references[1, ] / 40
  one <- rs$samples[1, ]
  expect_gt(one$hAdjusted, one$h)
  for (what in c("plug-in", "adjusted")) {
    h <- if (what == "plug-in") one$h else one$hAdjusted
    arl <- if (what == "plug-in") one$arl0 else one$arl0Adjusted
    set.seed(3)
    check <- getARL(h, 0.2, chart, p1 = c(0.5, 0.3, 0.2), nRep = 20000)
    expect_lt(abs(arl - check$ARL), 4 * sqrt(check$SE^2 + (check$ARL / sqrt(300))^2),
              label = what)
  }
  # The plug-in limit is the chart's own search at its estimate: the ARL
  # there, with the data from the estimate, is the target.
  set.seed(4)
  own <- getARL(one$h, 0.2, chart, nRep = 20000)
  expect_lt(abs(own$ARL - 20), 4 * sqrt(own$SE^2 + (20 / sqrt(300))^2))
})

test_that("small references fall short of the target and the guarantee costs detection", {
  set.seed(4)
  rs <- suppressWarnings(small(m = c(500, 30), p1 = c(0.3, 0.3, 0.4)))
  tab <- rs$table
  expect_identical(tab$m, c(30, 500))
  # With 30 observations the plug-in charts' true ARL0 is well below the
  # target, with 500 close to it.
  expect_lt(tab$median[1], 0.8 * 20)
  expect_gt(tab$median[2], 0.85 * 20)
  expect_true(all(tab$hAdjusted > tab$hPlugin))
  expect_true(all(tab$arl0Adjusted > tab$arl0Plugin))
  expect_true(all(tab$arl1Adjusted >= tab$arl1Plugin))
  expect_gt(tab$ratio[1], tab$ratio[2])
  # The adjusted charts reach the target far more often than the plug-in ones.
  expect_gt(tab$covered[1], mean(rs$samples$arl0[rs$samples$m == 30] >= 20) + 0.3)
  expect_gt(tab$medianAdjusted[1], tab$median[1])
  out <- paste(capture.output(print(rs)), collapse = " ")
  expect_match(out, "With m = 30, 10% of plug-in charts have ARL0 below")
  expect_match(out, "adjusted charts .* reach it in [0-9]+% of references")
  expect_match(out, "at an ARL1 [0-9]+% longer")
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = 900, height = 420)
  plot(rs)
  grDevices::dev.off()
  expect_gt(file.size(file), 5000)
  unlink(file)
})

test_that("references without a category give no chart at pseudo = 0", {
  set.seed(8)
  rs <- suppressWarnings(referenceSize(k = 0.2, p0 = c(0.9, 0.07, 0.03), m = 40,
                                       arl0 = 20, nSamples = 20, nBoot = 50,
                                       nRep = 200, nRepBoot = 100, progress = FALSE))
  empty <- apply(rs$references == 0, 1, any)
  expect_gt(sum(empty), 0L)
  expect_identical(rs$table$charts, sum(!empty))
  expect_identical(!is.na(rs$samples$refused), empty)
})

test_that("wrong inputs are refused by name", {
  cases <- list(
    list(list(m = 10.5), "'m' must hold whole numbers"),
    list(list(m = c(10, 10)), "'m' must not repeat"),
    list(list(), "'m' is missing"),
    list(list(m = 50, nSamples = 5), "'nSamples' must be"),
    list(list(m = 50, p1 = c(0.5, 0.5)), "'p1' must have the same length as 'p0'"),
    list(list(m = 50, coverage = 1.5), "'coverage' must be"))
  for (cs in cases) {
    expect_error(do.call(referenceSize, c(list(k = 0.2, p0 = c(0.5, 0.3, 0.2)),
                                          cs[[1]], progress = FALSE)), cs[[2]])
  }
})

test_that("on a cluster the result is the same for any number of workers", {
  skip_on_cran()
  skip_if(parallel::detectCores() < 2L, "fewer than 2 cores")
  cl <- parallel::makeCluster(2)
  on.exit(parallel::stopCluster(cl))
  setPaths <- function(p) invisible(.libPaths(p))
  environment(setPaths) <- globalenv()
  parallel::clusterCall(cl, setPaths, .libPaths())
  runs <- lapply(list(cl, cl[1]), function(workers) {
    set.seed(3)
    suppressWarnings(small(m = 40, cl = workers))
  })
  expect_identical(runs[[1]]$samples, runs[[2]]$samples)
  expect_identical(runs[[1]]$table, runs[[2]]$table)
})

test_that("a table too wide for the console is printed in blocks, each led by m", {
  set.seed(21)
  rs <- suppressWarnings(small(m = c(30, 100), p1 = c(0.7, 0.2, 0.1)))
  for (width in c(60L, 80L, 200L)) {
    op <- options(width = width)
    out <- capture.output(print(rs))
    options(op)
    heads <- grep("^ +m ", out)
    # every block has its m column, no line of the tables is wider than the console
    expect_gte(length(heads), if (width < 150L) 2L else 1L)
    for (i in heads) {
      expect_match(out[i + 1L], "^ +30 ")
      expect_match(out[i + 2L], "^ +100 ")
      expect_lte(max(nchar(out[i + 0:2])), width)
    }
    expect_length(grep("ARL1 plug-in", out), 1L)
  }
})

test_that("summary names the least size whose plug-in charts are good enough", {
  rs <- structure(list(
    table = data.frame(m = c(50, 200, 800), charts = c(100L, 100L, 100L),
                       below90 = c(0.4, 0.1, 0.02),
                       covered = c(0.85, 0.9, 0.93), ratio = c(2, 1.4, 1.1),
                       hPlugin = c(5, 5.2, 5.3), hAdjusted = c(6, 5.8, 5.5)),
    arl0 = 100, coverage = 0.9, k = 0.2, p0 = c(a = 0.5, b = 0.3, c = 0.2),
    nSamples = 100L),
    class = "dorvikReferenceSize")
  s <- summary(rs)
  expect_identical(s$plugInEnough, 200)
  expect_identical(as.data.frame(rs)$m, c(50, 200, 800))
  expect_match(paste(capture.output(print(s)), collapse = " "), "From m = 200 on")
  # References without a chart count against their size.
  few <- rs
  few$table$charts <- c(100L, 95L, 100L)
  expect_identical(summary(few)$plugInEnough, 800)
  expect_equal(summary(few)$sizes$noChart, c(0, 0.05, 0))
  rs$table$below90 <- c(0.5, 0.3, 0.2)
  expect_true(is.na(summary(rs)$plugInEnough))
  expect_match(paste(capture.output(print(summary(rs))), collapse = " "),
               "At none of the sizes tried")
})

test_that("small references: refused below d at pseudo = 0, and sizes with references without a chart are said", {
  expect_error(referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), m = c(2, 40), progress = FALSE),
               "'m' must be at least the 3 categories with pseudo = 0.*got m = 2")
  set.seed(8)
  w <- character(0)
  rs <- withCallingHandlers(
    referenceSize(k = 0.2, p0 = c(0.6, 0.3, 0.1), m = c(5, 200), arl0 = 20, nSamples = 20,
                  nBoot = 50, nRep = 200, nRepBoot = 100, progress = FALSE),
    warning = function(cond) { w <<- c(w, conditionMessage(cond)); invokeRestart("muffleWarning") })
  tab <- rs$table
  noChart <- sum(!is.na(rs$samples$refused[rs$samples$m == 5]))
  expect_gt(noChart, 0L)
  expect_identical(tab$charts[1L], 20L - noChart)
  expect_true(any(grepl(sprintf("some references give no chart.*m = 5: %d of 20 \\(%d with an empty category\\)",
                                noChart, noChart), w)))
  expect_false(any(grepl("m = 200:", w)))
  out <- gsub("\\s+", " ", paste(capture.output(print(rs)), collapse = " "))
  expect_match(out, sprintf("With m = 5 \\(of the %d references that give a chart; %d do not\\)",
                            20L - noChart, noChart))
  expect_equal(summary(rs)$sizes$noChart, 1 - tab$charts / 20)
  # a size where no reference gives a chart says so instead of NA figures
  none <- tab[1L, ]
  none$charts <- 0L
  expect_match(dorvik:::.referenceSentence(none, rs), "none of the 20 references gives a chart")
})
