# Category names: a named p0 names the categories of everything made from
# it; a named p1 is matched to p0 by name, a p1 without names is taken in
# p0's order; names that do not match are refused, with both in the message.

cats <- c("ok", "minor", "major")
p0n <- c(ok = 0.8, minor = 0.15, major = 0.05)
p0u <- unname(p0n)
P0n <- rbind(c(0.8, 0.15, 0.05), c(0.7, 0.2, 0.1), c(0.6, 0.25, 0.15))
colnames(P0n) <- cats
# A shift of p0, named as p0 is.
up <- function(p0) stats::setNames(c(0.6, 0.25, 0.15), names(p0))
S0n <- t(apply(P0n, 1L, function(p) p * c(1, 1, 2) / sum(p * c(1, 1, 2))))

# Every p0 or p1 anywhere in x (list elements and attributes, at any depth):
# the names it carries, as list(path = names).
carriedNames <- function(x, path = "x") {
  out <- list()
  catsOf <- function(p) {
    if (inherits(p, "dorvikMix")) colnames(p$profiles)
    else if (is.matrix(p)) colnames(p) else names(p)
  }
  for (a in intersect(c("p0", "p1"), names(attributes(x)))) {
    out[[sprintf("attr(%s, \"%s\")", path, a)]] <- catsOf(attr(x, a))
  }
  if (is.list(x) && !inherits(x, "dorvikMix") && !is.data.frame(x)) {
    for (nm in names(x)) {
      el <- x[[nm]]
      where <- sprintf("%s$%s", path, nm)
      if (nm %in% c("p0", "p1") && !is.null(el)) {
        out[[where]] <- catsOf(el)
      } else if (is.list(el)) {
        out <- c(out, carriedNames(el, where))
      }
    }
    if (is.null(names(x))) {
      for (i in seq_along(x)) {
        if (is.list(x[[i]])) out <- c(out, carriedNames(x[[i]], sprintf("%s[[%d]]", path, i)))
      }
    }
  }
  out
}

# x with every p0 and p1 (and a reference size's reference counts) stripped
# of their names, for comparing a named design with the same unnamed one.
stripNames <- function(x) {
  strip <- function(p) {
    if (inherits(p, "dorvikMix")) { dimnames(p$profiles) <- NULL; p }
    else if (is.matrix(p)) { dimnames(p) <- NULL; p } else unname(p)
  }
  for (a in intersect(c("p0", "p1"), names(attributes(x)))) attr(x, a) <- strip(attr(x, a))
  if (is.list(x) && !inherits(x, "dorvikMix") && !is.data.frame(x)) {
    for (i in seq_along(x)) {
      nm <- names(x)[i]
      if (!is.null(nm) && nm %in% c("p0", "p1", "counts") && !is.null(x[[i]])) {
        x[[i]] <- strip(x[[i]])
      } else if (!is.null(nm) && nm == "references") {
        dimnames(x[[i]]) <- NULL
      } else if (is.list(x[[i]])) {
        x[i] <- list(stripNames(x[[i]]))
      }
    }
  }
  x
}

test_that("no result of the package drops the names of p0, and the names change no value", {
  ref <- factor(sample(rep(cats, c(40, 12, 8))), levels = cats)
  cases <- list(
    getARL = function(p0) getARL(8, 0.5, p0, p1 = up(p0), nRep = 200),
    arlCurve = function(p0) arlCurve(0.5, p0, p1 = up(p0), hMax = 6, nRep = 200),
    arlCurveMix = function(p0) arlCurve(0.5, if (is.null(names(p0))) unname(P0n) else P0n,
                                         p1 = oddsShift(c(1, 1, 2)), hMax = 6, nRep = 200),
    hSearch = function(p0) quietH(0.5, p0, arl0 = 30, nRep = 300),
    hSearchAlarm = function(p0) quietH(0.5, p0, within = 20, alpha = 0.2, nRep = 300),
    hSearchMix = function(p0) quietH(0.5, if (is.null(names(p0))) unname(P0n) else P0n,
                                     arl0 = 30, nRep = 300),
    hSearchReference = function(p0) {
      quietH(0.5, reference = if (is.null(names(p0))) as.integer(ref) else ref,
             arl0 = 20, nRep = 200, nBoot = 50, nRepBoot = 100)
    },
    kSearch = function(p0) {
      kSearch(p0, p1 = up(p0), arl0 = 30, kValues = c(0.3, 0.6), nRep = 200,
              progress = FALSE)
    },
    kSearchAlarm = function(p0) {
      kSearch(p0, p1 = up(p0), within = 20, alpha = 0.2, kValues = c(0.3, 0.6),
              nRep = 200, progress = FALSE)
    },
    kSearchMix = function(p0) {
      kSearch(if (is.null(names(p0))) unname(P0n) else P0n, p1 = oddsShift(c(1, 1, 3)),
              arl0 = 30, kValues = c(0.3, 0.6), nRep = 200, progress = FALSE)
    },
    arlProfile = function(p0) arlProfile(8, 0.5, p0, p1 = list(p0, up(p0)), nRep = 200),
    runLengthsCurve = function(p0) runLengths(arlCurve(0.5, p0, hMax = 6, nRep = 200), h = 5),
    runLengthsSearch = function(p0) runLengths(quietH(0.5, p0, arl0 = 30, nRep = 300)),
    runLengthsARL = function(p0) runLengths(getARL(8, 0.5, p0, nRep = 200)),
    summaryKSearch = function(p0) {
      summary(kSearch(p0, p1 = up(p0), arl0 = 30, kValues = c(0.3, 0.6), nRep = 200,
                      progress = FALSE))
    },
    referenceSize = function(p0) {
      referenceSize(0.5, p0, m = 60, arl0 = 20, p1 = up(p0), nSamples = 10,
                    nBoot = 50, nRep = 150, nRepBoot = 100, progress = FALSE)
    },
    catCusum = function(p0) catCusum(ref, p0 = p0n, k = 0.5, h = 5),
    estimateP0 = function(p0) list(p0 = estimateP0(ref)),
    estimateP0Table = function(p0) list(p0 = estimateP0(table(ref))))
  for (what in names(cases)) {
    set.seed(7); named <- suppressWarnings(suppressMessages(cases[[what]](p0n)))
    set.seed(7); plain <- suppressWarnings(suppressMessages(cases[[what]](p0u)))
    carried <- carriedNames(named)
    expect_true(length(carried) > 0L, info = what)
    for (where in names(carried)) {
      expect_identical(carried[[where]], cats, info = paste(what, where))
    }
    if (!startsWith(what, "estimateP0") && what != "catCusum") {
      expect_identical(stripNames(named), stripNames(plain), info = what)
    }
  }
})

test_that("a named p1 is matched to p0 by name, in every form, and positional without names", {
  shifted <- c(ok = 0.6, minor = 0.25, major = 0.15)
  rev1 <- shifted[c("major", "ok", "minor")]
  cases <- list(
    list(what = "getARL vector",
         f = function(p1) getARL(6, 0.5, p0n, p1 = p1, nRep = 300)$ARL,
         byName = rev1, byPosition = unname(shifted)),
    list(what = "kSearch vector",
         f = function(p1) {
           r <- kSearch(p0n, p1 = p1, arl0 = 30, kValues = c(0.3, 0.6), nRep = 200,
                        progress = FALSE)
           c(r$arl1, r$p1)
         },
         byName = rev1, byPosition = unname(shifted)),
    list(what = "referenceSize vector",
         f = function(p1) {
           r <- referenceSize(0.5, p0n, m = 60, arl0 = 20, p1 = p1, nSamples = 10,
                              nBoot = 50, nRep = 150, nRepBoot = 100, progress = FALSE)
           c(r$table$arl1Plugin, r$p1)
         },
         byName = rev1, byPosition = unname(shifted)),
    list(what = "arlProfile list of shifts",
         f = function(p1) {
           r <- arlProfile(6, 0.5, p0n, p1 = p1, nRep = 300)
           c(r$ARL, attr(r, "p1"))
         },
         byName = list(p0n[3:1], rev1), byPosition = list(p0u, unname(shifted))),
    list(what = "arlProfile matrix of shifts",
         f = function(p1) {
           r <- arlProfile(6, 0.5, p0n, p1 = p1, nRep = 300)
           c(r$ARL, attr(r, "p1"))
         },
         byName = rbind(p0n, shifted)[, c("minor", "major", "ok")],
         byPosition = unname(rbind(p0u, unname(shifted)))),
    list(what = "arlCurve matrix of shifted profiles",
         f = function(p1) {
           r <- arlCurve(0.5, P0n, p1 = p1, hMax = 5, nRep = 300)
           c(r$ARL, r$p1$profiles)
         },
         byName = S0n[, c("major", "ok", "minor")], byPosition = unname(S0n)),
    list(what = "arlCurve oddsShift",
         f = function(p1) {
           r <- arlCurve(0.5, P0n, p1 = p1, hMax = 5, nRep = 300)
           c(r$ARL, r$p1$profiles)
         },
         byName = oddsShift(c(major = 3, ok = 1, minor = 1.5)),
         byPosition = oddsShift(c(1, 1.5, 3))))
  for (cs in cases) {
    set.seed(11); a <- suppressWarnings(cs$f(cs$byName))
    set.seed(11); b <- suppressWarnings(cs$f(cs$byPosition))
    expect_identical(unname(a), unname(b), info = cs$what)
  }
  # The repro: a named p1 in another order than p0 is read by name.
  set.seed(3)
  byName <- suppressWarnings(getARL(5, 0.5, c(a = 0.7, b = 0.2, c = 0.1),
                                    p1 = c(c = 0.3, b = 0.2, a = 0.5), nRep = 2000))
  set.seed(3)
  byHand <- suppressWarnings(getARL(5, 0.5, c(0.7, 0.2, 0.1), p1 = c(0.5, 0.2, 0.3),
                                    nRep = 2000))
  expect_identical(byName$ARL, byHand$ARL)
  expect_identical(byName$p1, c(a = 0.5, b = 0.2, c = 0.3))
  # Without names in p0 the names of p1 cannot be read: p1 is positional.
  set.seed(3)
  plain <- suppressWarnings(getARL(5, 0.5, c(0.7, 0.2, 0.1),
                                   p1 = c(c = 0.5, b = 0.2, a = 0.3), nRep = 2000))
  expect_identical(plain$ARL, byHand$ARL)
})

test_that("names that do not match p0's categories are refused, naming both", {
  bad <- c(ok = 0.6, minor = 0.25, severe = 0.15)
  cases <- list(
    list(call = function() getARL(6, 0.5, p0n, p1 = bad, nRep = 10),
         what = "the names of 'p1' (ok, minor, severe)"),
    list(call = function() kSearch(p0n, p1 = bad, arl0 = 30, progress = FALSE),
         what = "the names of 'p1' (ok, minor, severe)"),
    list(call = function() arlCurve(0.5, p0n, p1 = bad[1:2] / sum(bad[1:2]), hMax = 3),
         what = "the names of 'p1' (ok, minor)"),
    list(call = function() arlProfile(6, 0.5, p0n, p1 = list(p0n, bad), nRep = 10),
         what = "the names of 'p1[[2]]' (ok, minor, severe)"),
    list(call = function() arlProfile(6, 0.5, p0n, p1 = rbind(bad), nRep = 10),
         what = "the column names of 'p1' (ok, minor, severe)"),
    list(call = function() referenceSize(0.5, p0n, m = 50, p1 = bad, progress = FALSE),
         what = "the names of 'p1' (ok, minor, severe)"),
    list(call = function() arlCurve(0.5, P0n, p1 = oddsShift(c(ok = 1, minor = 1, worse = 2)),
                                    hMax = 3),
         what = "the names of the odds ratios of 'p1' (ok, minor, worse)"),
    list(call = function() {
           P1 <- P0n; colnames(P1) <- c("ok", "minor", "severe")
           kSearch(P0n, p1 = P1, arl0 = 30, progress = FALSE)
         },
         what = "the column names of 'p1' (ok, minor, severe)"))
  for (cs in cases) {
    err <- tryCatch(cs$call(), error = conditionMessage)
    expect_true(is.character(err), info = cs$what)
    expect_true(startsWith(err, cs$what), info = err)
    expect_match(err, "categories of 'p0' (ok, minor, major)", fixed = TRUE)
  }
  # p0's own names must name every category once.
  expect_error(getARL(6, 0.5, c(a = 0.5, a = 0.3, b = 0.2), nRep = 10),
               "must name each category once; \"a\" appears twice", fixed = TRUE)
  expect_error(hSearch(0.5, c(a = 0.5, 0.3, b = 0.2), progress = FALSE),
               "must name every category or none; category 2 has no name", fixed = TRUE)
})

test_that("catCusum(design =) reads the data's categories by the design's names, as catCusum(p0 =) does", {
  # The repros: levels in another order than p0, and character labels.
  p0 <- c(ok = 0.9, minor = 0.07, major = 0.03)
  set.seed(1)
  hs <- suppressWarnings(hSearch(k = 0.2, p0 = p0, arl0 = 100, nRep = 1000,
                                 progress = FALSE))
  expect_identical(hs$p0, p0)
  set.seed(2)
  labels <- sample(names(p0), 80, replace = TRUE, prob = p0)
  byP0 <- catCusum(factor(labels, levels = names(p0)), k = 0.2, h = hs$h, p0 = p0)
  data <- list(reordered = factor(labels, levels = c("major", "minor", "ok")),
               character = labels)
  for (what in names(data)) {
    byDesign <- catCusum(data[[what]], design = hs)
    expect_identical(byDesign$p0, p0, info = what)
    expect_identical(byDesign$statistic, byP0$statistic, info = what)
    expect_identical(byDesign$signals, byP0$signals, info = what)
  }
  # kSearch() and adjusted designs carry the names too.
  set.seed(3)
  ks <- suppressWarnings(kSearch(p0, p1 = c(major = 0.1, minor = 0.1, ok = 0.8),
                                 arl0 = 50, kValues = c(0.2, 0.5), nRep = 300,
                                 progress = FALSE))
  expect_identical(catCusum(labels, design = ks)$p0, p0)
  ref <- factor(sample(names(p0), 300, TRUE, prob = c(0.8, 0.15, 0.05)),
                levels = c("major", "ok", "minor"))
  set.seed(4)
  adj <- suppressWarnings(hSearch(0.5, reference = ref, arl0 = 30, nRep = 300,
                                  nBoot = 50, nRepBoot = 100, progress = FALSE))
  expect_identical(names(adj$p0), levels(ref))
  expect_identical(names(adj$curve$p0), levels(ref))
  chart <- catCusum(labels, design = adj)
  expect_identical(chart$p0, adj$p0)
  # A case-mix design names the data's rows of p0; other names are refused.
  set.seed(5)
  mix <- suppressWarnings(hSearch(0.5, P0n, arl0 = 30, nRep = 300, progress = FALSE))
  rows <- unname(P0n[c(1, 2, 3, 1), ])
  x <- c("ok", "major", "minor", "ok")
  chart <- catCusum(x, p0 = rows, design = mix)
  named <- P0n[c(1, 2, 3, 1), ]
  expect_identical(chart$statistic, catCusum(x, p0 = named, k = 0.5, h = mix$h)$statistic)
  expect_identical(colnames(chart$p0), cats)
  other <- rows; colnames(other) <- c("ok", "minor", "severe")
  expect_error(catCusum(x, p0 = other, design = mix),
               "the column names of 'p0' (ok, minor, severe) do not match the categories of 'design' (ok, minor, major)",
               fixed = TRUE)
})

test_that("case-mix matrices and estimates keep the category names", {
  set.seed(6)
  cv <- arlCurve(0.5, as.data.frame(P0n), p1 = S0n[, 3:1], hMax = 4, nRep = 100)
  expect_equal(unname(cv$p1$profiles), unname(S0n))
  expect_identical(colnames(cv$p0$profiles), cats)
  expect_identical(colnames(cv$p1$profiles), cats)
  expect_identical(names(estimateP0(c(2, 1, 1, 3, 2), levels = c("x", "y", "z"))),
                   c("x", "y", "z"))
  expect_identical(names(estimateP0(as.table(c(b = 3, a = 5)))), c("b", "a"))
  counts <- matrix(c(5, 3, 2, 4), 2, dimnames = list(NULL, c("lo", "hi")))
  expect_identical(names(estimateP0(counts)), c("lo", "hi"))
})
