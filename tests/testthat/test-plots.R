# The plots' layout decisions: legends clear of the data, a scale that a
# single towering value does not flatten, colours that neighbouring
# categories do not share, plain numbers on a long time axis, and results
# without an h (an interrupted search) drawn rather than refused.

test_that("a legend set above the plotting region lies wholly above it", {
  pdf(NULL)
  on.exit(dev.off())
  plot(1:10)
  for (horiz in c(TRUE, FALSE)) {
    r <- dorvik:::.legendAbove(legend = c("estimated ARL", "band", "target 370"),
                               lty = 1, horiz = horiz)
    expect_gte(r$rect$top - r$rect$h, par("usr")[4] - 1e-9)
  }
  # too wide for one row on a small device: two rows, still above
  par(pin = c(2, 2))
  plot(1:10)
  r <- dorvik:::.legendAbove(legend = c("estimated ARL", "95% band", "target 370",
                                        "levels reached"), lty = 1, horiz = TRUE)
  expect_length(unique(r$text$y), 2L)
  expect_gte(r$rect$top - r$rect$h, par("usr")[4] - 1e-9)
})

test_that("one towering statistic is clipped, a usual path is not", {
  y <- c(98, rep(c(0, 1, 2.5, 6.1, 3), 60))
  top <- dorvik:::.statisticTop(y, h = 6)
  expect_lt(top, 20)
  expect_gte(top, 2 * 6)
  usual <- c(rep(c(0, 1, 2.5, 6.1, 3), 60), 14)
  expect_identical(dorvik:::.statisticTop(usual, h = 6), 14)
  expect_identical(dorvik:::.statisticTop(rep(0, 5), h = 0), 0)

  set.seed(2)
  p0 <- c(.01, .2, .29, .5)
  x <- c(1, sample(4, 300, TRUE, prob = p0))
  ch <- catCusum(x, p0 = p0, k = 1, h = 6.5, restart = TRUE)
  expect_gt(ch$statistic[1L], 90)
  pdf(NULL)
  on.exit(dev.off())
  plot(ch, contributions = FALSE)
  expect_lt(par("usr")[4], 20)                # the towering signal is clipped
})

test_that("neighbouring categories get clearly different colours", {
  for (d in c(3L, 8L, 12L, 20L)) {
    col <- dorvik:::.categoryColours(d)
    expect_length(unique(col), d)
    lab <- grDevices::convertColor(t(grDevices::col2rgb(col)) / 255,
                                   from = "sRGB", to = "Lab")
    gap <- sqrt(rowSums(diff(lab)^2))
    expect_gt(min(gap), 20, label = sprintf("smallest neighbour gap, d = %d", d))
  }
})

test_that("a long time axis is labelled in plain numbers", {
  expect_identical(dorvik:::.plainLabels(c(0, 2e5, 1e6)), c("0", "200,000", "1,000,000"))
  expect_identical(dorvik:::.plainLabels(c(2e5, 250000.5)), c("200,000", "250,000.5"))
  expect_true(dorvik:::.plainLabels(c(1990, 2000)))   # years: R's own labels
})

test_that("plots of a chart without a signal and of an interrupted search are drawn", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(3)
  ch <- catCusum(sample(3, 100, TRUE), p0 = rep(1 / 3, 3), k = .5, h = 50)
  expect_invisible(plot(ch))
  set.seed(1)
  hs <- hSearch(k = 1, p0 = rep(.2, 5), arl0 = 50, nRep = 200, progress = FALSE)
  # as an interrupt leaves it: levels and a curve, no h
  hs[c("h", "arl0", "SE")] <- NA_real_
  hs$status <- "interrupted"
  expect_invisible(plot(hs))
  expect_true(par("ylog"))
  hs$curve <- NULL
  expect_invisible(plot(hs))
})

test_that("a chart without its contributions panel keeps the caller's layout", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(4)
  ch <- catCusum(sample(3, 60, TRUE), p0 = rep(1 / 3, 3), k = .5, h = 4,
                 restart = TRUE)
  op <- par(mfrow = c(2, 1), mar = c(3, 3, 2, 1))
  on.exit(par(op), add = TRUE, after = FALSE)
  plot(ch, contributions = FALSE)
  # the next panel of the caller's grid, on the same page, margins restored
  expect_identical(par("mfg")[1:2], c(1L, 1L))
  expect_identical(par("mar"), c(3, 3, 2, 1))
  plot(ch, contributions = FALSE)
  expect_identical(par("mfg")[1:2], c(2L, 1L))
  # with the panel it takes the page and gives every setting back
  plot(ch)
  expect_identical(par("mfrow"), c(2L, 1L))
})

test_that("log axes are labelled at 1, 2 and 5 times the powers of ten they span", {
  pdf(NULL)
  on.exit(dev.off())
  cases <- list(list(range = c(50, 7000), has = c(50, 100, 200, 500, 1000, 2000, 5000)),
                list(range = c(8, 2e4), has = c(10, 100, 1000, 10000)),
                list(range = c(1, 1e9), has = 10^(0:9)))
  for (cs in cases) {
    plot(cs$range, cs$range, log = "y", yaxt = "n")
    ticks <- dorvik:::.logAxis(cs$range, side = 2L)
    expect_true(all(cs$has %in% ticks), label = paste(cs$range, collapse = "-"))
    expect_lte(length(ticks), 12L)
  }
})

test_that("a false-alarm kSearch plots, its scale spanning every ARL drawn", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(1)
  ks <- suppressWarnings(kSearch(rep(.25, 4), p1 = c(.4, .2, .2, .2), within = 50,
                                 alpha = .1, kValues = c(.1, .5), nRep = 300,
                                 progress = FALSE))
  expect_true(is.na(ks$target))
  expect_invisible(plot(ks))
  y <- 10^par("usr")[3:4]
  drawn <- c(ks$history$arl0, ks$history$arl1, ks$arl1)
  expect_true(all(drawn > y[1L] & drawn < y[2L]))
})

test_that("the referenceSize plot spans its data with little to spare", {
  pdf(NULL)
  on.exit(dev.off())
  set.seed(21)
  rs <- suppressWarnings(referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), arl0 = 20,
                                       m = c(20, 200), nSamples = 12, nBoot = 50,
                                       nRep = 300, nRepBoot = 150, progress = FALSE))
  plot(rs)
  y <- 10^par("usr")[3:4]
  values <- c(rs$samples$arl0, rs$samples$arl0Adjusted, rs$arl0)
  lim <- range(values, na.rm = TRUE)
  expect_true(y[1L] <= lim[1L] && y[2L] >= lim[2L])
  # at most a tenth of the data's own span (in logs) beyond it
  expect_lt(log(y[2L] / y[1L]), 1.1 * log(lim[2L] / lim[1L]) + 1e-9)
})

test_that("the adjusted design's point lies inside its panel, off the frame", {
  pdf(NULL)
  on.exit(dev.off())
  refCounts <- as.table(c(a = 14, b = 9, c = 7))
  set.seed(3)
  res <- suppressWarnings(hSearch(0.5, reference = refCounts, arl0 = 15, nRep = 400,
                                  nBoot = 60, nRepBoot = 400, progress = FALSE))
  # the curve panel's coordinates, read as it draws its curve
  rec <- new.env()
  suppressMessages(trace(".stepBand", where = asNamespace("dorvik"), print = FALSE,
                         tracer = bquote(assign("usr", par("usr"), envir = .(rec)))))
  on.exit(suppressMessages(untrace(".stepBand", where = asNamespace("dorvik"))),
          add = TRUE, after = FALSE)
  plot(res)
  left <- rec$usr
  expect_false(is.null(left))
  # the adjusted h well inside the right edge (more than R's own 4% margin)
  expect_gt((left[2L] - res$h) / diff(left[1:2]), 0.06)
  expect_gt(res$hPlugin, left[1L])
})

test_that("the run-length plot's title names the chart and the change point", {
  set.seed(2)
  res <- getARL(h = 4, k = 1, p0 = rep(.2, 5), p1 = c(.4, .15, .15, .15, .15),
                nRep = 50, tau = 10)
  cases <- list(list(x = res, has = c("h = 4", "k = 1", "tau = 10")),
                list(x = getARL(h = 4, k = 1, p0 = rep(.2, 5), nRep = 50),
                     has = c("h = 4", "k = 1", "in control")))
  for (cs in cases) {
    title <- dorvik:::.runLengthTitle(cs$x)
    for (s in cs$has) expect_match(title, s, fixed = TRUE)
  }
  pdf(NULL)
  on.exit(dev.off())
  expect_invisible(plot(res))
})

test_that("a kSearch plot names what its points are: arl1, or the steady-state delay", {
  pdf(NULL)
  on.exit(dev.off())
  ns <- asNamespace("dorvik")
  drawn <- new.env()
  # trace() and untrace() say what they do as messages: kept out of the log.
  suppressMessages({
    trace("title", where = ns, print = FALSE, tracer = bquote(
      if (!missing(main)) assign("main", c(get("main", .(drawn)), main), envir = .(drawn))))
    trace(".legendAbove", where = ns, print = FALSE,
          tracer = bquote(assign("legend", list(...)$legend, envir = .(drawn))))
  })
  on.exit(suppressMessages(untrace(".legendAbove", where = ns)), add = TRUE)
  on.exit(suppressMessages(untrace("title", where = ns)), add = TRUE)
  p0 <- rep(0.25, 4)
  p1 <- c(0.45, 0.2, 0.2, 0.15)
  for (delay in c("zero", "steady")) {
    set.seed(5)
    ks <- suppressWarnings(kSearch(p0, p1, arl0 = 40, kValues = c(0.3, 0.9),
                                   nRep = 200, progress = FALSE,
                                   tau = if (delay == "steady") c(0, 10) else 0,
                                   delay = delay))
    assign("main", character(0), envir = drawn)
    plot(ks)
    steady <- delay == "steady"
    expect_identical(any(grepl("steady-state delay", drawn$main)), steady)
    expect_identical(any(grepl("out-of-control ARL", drawn$main)), !steady)
    expect_identical(any(grepl("^arl1|, arl1 =", drawn$legend)), !steady)
    expect_identical(any(grepl(", delay =", drawn$legend)), steady)
    expect_identical(any(grepl("steady-state delay", drawn$legend)), steady)
  }
})

test_that("titles, legends and axis labels stay whole on a 480 x 480 device and at 7 x 7 in", {
  set.seed(4)
  p0 <- c(low = 0.5, mid = 0.3, high = 0.2)
  ref <- factor(sample(names(p0), 200, TRUE, p0), levels = names(p0))
  adjusted <- suppressWarnings(hSearch(0.2, reference = ref, arl0 = 100, nRep = 500,
                                       nBoot = 100, nRepBoot = 200, progress = FALSE))
  expect_false(is.null(adjusted$fit$fitted))   # the legend with the fitted references
  sizes <- suppressWarnings(referenceSize(k = 0.2, p0 = p0, m = c(50, 100, 400, 1000),
                                          arl0 = 50, p1 = c(0.4, 0.3, 0.3), nSamples = 10,
                                          nBoot = 50, nRep = 200, nRepBoot = 150,
                                          progress = FALSE))
  search <- hSearch(0.2, p0, arl0 = 50, nRep = 300, progress = FALSE)
  devices <- list("480 x 480 px" = list(480, 480, "px", 72),
                  "7 x 7 in" = list(7, 7, "in", 72))
  for (dev in names(devices)) {
    d <- devices[[dev]]
    for (obj in list(adjusted = adjusted, sizes = sizes, search = search)) {
      p <- recordPlot(function() plot(obj), d[[1]], d[[2]], d[[3]], d[[4]])
      expect_gte(NROW(p$titles), 2L)
      expect_gte(NROW(p$legends), 1L)
      expect_identical(hiddenParts(p), character(0), label = paste(class(obj)[1L], dev))
    }
  }
  # every reference size labels the axis of both panels
  p <- recordPlot(function() plot(sizes))
  expect_identical(sum(p$axes$labels == "50 100 400 1000"), 2L)
})

test_that("the recorder of a plot sees what runs off and what R leaves out", {
  # a title too wide for its panel, a legend wider than its region, and
  # axis labels too close together for R to draw them all
  # (drawn from the package's namespace, where the recorder traces them)
  draw <- function() {
    par(mfrow = c(1, 2))
    plot(1:10, main = "")
    title(main = "a title far too long to fit in the half of a small device")
    legend("topleft", legend = "a legend far too long to fit in this panel", lty = 1)
    axis(1, at = 1:10, labels = rep("1000", 10))
  }
  environment(draw) <- asNamespace("dorvik")
  p <- recordPlot(draw)
  hidden <- hiddenParts(p)
  expect_length(hidden, 3L)
  expect_match(hidden, "^title 'a title", all = FALSE)
  expect_match(hidden, "^legend 'a legend", all = FALSE)
  expect_match(hidden, "^axis labels", all = FALSE)
})

test_that("the run-length histogram calls the ARL a lower bound where runs reached the cap", {
  set.seed(6)
  p0 <- c(low = 0.5, mid = 0.3, high = 0.2)
  capped <- suppressWarnings(getARL(6.3, 0.2, p0, nRep = 1000, maxRL = 300))
  expect_gt(capped$capped, 0L)
  full <- getARL(6.3, 0.2, p0, nRep = 200)
  expect_identical(full$capped, 0L)
  for (cs in list(list(capped, TRUE), list(full, FALSE))) {
    for (size in list(c(480, 480), c(1000, 480))) {
      p <- recordPlot(function() plot(cs[[1]]), size[1L], size[2L])
      expect_match(p$legends$text, "ARL = ", all = FALSE)
      expect_identical(any(grepl("ARL = [0-9.]+ \\(a lower bound\\)", p$legends$text)), cs[[2]])
      # the ARL and the counts of signalled and capped runs all shown
      expect_identical(hiddenParts(p), character(0))
    }
  }
  # the survival plot has said so all along
  p <- recordPlot(function() plot(runLengths(capped), what = "survival"))
  expect_match(p$legends$text, "(a lower bound)", fixed = TRUE, all = FALSE)
})

test_that("a false-alarm search's plot marks a true step across the target, as its warning gives it", {
  set.seed(1)
  fa <- withWarnings(hSearch(k = 1, p0 = rep(0.25, 4), within = 50, alpha = 0.1,
                             nRep = 400, progress = FALSE))
  res <- fa$value
  expect_identical(res$status, "step")
  # the warning's figures: where it jumps, the probability below and above
  nums <- regmatches(fa$warnings, gregexpr("[0-9.]+(?= below| above)|(?<=at h = )[0-9.]+",
                                           fa$warnings, perl = TRUE))[[1]]
  expect_length(nums, 3L)
  p <- recordPlot(function() plot(res))
  step <- sprintf("true step at h = %s: P %.4f below, %.4f above", nums[1L],
                  as.numeric(nums[2L]), as.numeric(nums[3L]))
  expect_match(p$legends$text, step, fixed = TRUE)
  expect_identical(hiddenParts(p), character(0))
  # a search that meets its target without a step has no such entry
  set.seed(2)
  smooth <- hSearch(k = 0.5, p0 = c(0.5, 0.3, 0.2), within = 30, alpha = 0.2,
                    nRep = 400, progress = FALSE)
  expect_identical(smooth$status, "converged")
  p <- recordPlot(function() plot(smooth))
  expect_no_match(p$legends$text, "true step")
})

test_that("a search's log ARL axis leaves its title room beside the widest label", {
  set.seed(1)
  s <- hSearch(0.2, c(0.3, 0.3, 0.4), arl0 = 5000, nRep = 300, maxRL = 1e6,
               progress = FALSE)
  ns <- asNamespace("dorvik")
  drawn <- function(panels) {
    rec <- new.env()
    file <- tempfile(fileext = ".png")
    grDevices::png(file, width = 480, height = 480)
    on.exit({ grDevices::dev.off(); unlink(file) })
    suppressMessages({
      trace("axis", where = ns, print = FALSE, tracer = bquote(
        if (side == 2) assign("labels", labels, envir = .(rec))))
      # The axis title (plot() draws an empty one first), and where it
      # stands against the labels drawn before it.
      trace("title", where = ns, print = FALSE, tracer = bquote(
        if (is.character(ylab) && nzchar(ylab)) {
          assign("line", line, envir = .(rec))
          assign("mar", par("mar")[2L], envir = .(rec))
          assign("width", max(strwidth(get("labels", envir = .(rec)), units = "inches",
                                       cex = par("cex") * par("cex.axis"))) / par("csi"),
                 envir = .(rec))
        }))
    })
    on.exit(suppressMessages({ untrace("axis", where = ns); untrace("title", where = ns) }), add = TRUE)
    if (panels > 1L) par(mfrow = c(1L, panels))
    plot(s)
    as.list(rec)
  }
  one <- drawn(1L)
  # Plain numbers, tens of thousands marked, in a panel of its own ...
  expect_true(is.character(one$labels))
  expect_true(any(grepl("^[0-9]+,000$", one$labels)))
  # ... powers of ten in one of two, whose plot the wider margin would narrow.
  two <- drawn(2L)
  expect_true(is.expression(two$labels))
  for (p in list(one, two)) {
    # The axis title lies beyond the labels, inside the margin.
    expect_gte(p$line, par("mgp")[2L] + p$width + 0.5)
    expect_gte(p$mar, p$line + 1)
  }
})
