# Warnings a user can act on: every help page's examples run clean, a
# warning's advice is one the user can follow, a case mix says how it is
# weighted.

test_that("every help page's examples run without a warning or an error", {
  skip_on_cran()
  # Each page in a child of its own: an example may set a time limit or
  # leave a device open. The pages come from the installed package.
  code <- c(
    "suppressMessages(library(dorvik))",
    "db <- tools::Rd_db('dorvik')",
    "for (page in names(db)) {",
    "  file <- tempfile(fileext = '.R')",
    "  tools::Rd2ex(db[[page]], file, commentDonttest = FALSE)",
    "  if (!file.exists(file)) next",
    "  cat(sprintf('PAGE %s\\n', page))",
    "}")
  pages <- sub("^PAGE ", "", grep("^PAGE ", runChild(code), value = TRUE))
  expect_gt(length(pages), 20L)
  for (page in pages) {
    out <- runChild(c(
      "suppressMessages(library(dorvik))",
      sprintf("rd <- tools::Rd_db('dorvik')[[%s]]", deparse(page)),
      "file <- tempfile(fileext = '.R')",
      "tools::Rd2ex(rd, file, commentDonttest = FALSE)",
      "grDevices::pdf(NULL)",
      "said <- character(0)",
      "res <- tryCatch(withCallingHandlers(invisible(utils::capture.output(source(file, local = new.env()))),",
      "  warning = function(w) { said <<- c(said, paste('warning:', conditionMessage(w))); invokeRestart('muffleWarning') }),",
      "  error = function(e) said <<- c(said, paste('error:', conditionMessage(e))))",
      "for (s in said) cat('SAID:', gsub('\\n', ' ', s), '\\n')",
      "cat('DONE\\n')"))
    expect_true("DONE" %in% out, info = page)
    expect_identical(grep("^SAID:", out, value = TRUE), character(0), info = page)
  }
})

test_that("a misfit's advice names what can still be raised", {
  ns <- asNamespace("dorvik")
  cases <- list(
    list(b = list(nFit = 50L, nBoot = 200L), says = "a larger 'nFit' \\(now 50 of the nBoot = 200 references\\) checks it"),
    list(b = list(nFit = 1000L, nBoot = 1000L),
         says = "every reference drawn is simulated already \\(nFit = nBoot = 1000\\): a larger 'nBoot' and 'nFit' check it"))
  for (cs in cases) {
    text <- ns$.moreFitText(cs$b)
    expect_match(text, cs$says)
    note <- ns$.misfitNote(list(misfit = 0.9, residualSD = 0.5, noiseSD = 0.1), cs$b)
    expect_match(note, cs$says)
  }
  expect_length(ns$.misfitNote(list(misfit = 0), cases[[1]]$b), 0L)
})

test_that("a case mix says whether its weights are the user's or the merged cases' counts", {
  a <- c(0.5, 0.3, 0.2); b <- c(0.3, 0.3, 0.4)
  merged <- "weighted by their repeats"
  cases <- list(
    list(P = rbind(a, b), w = NULL, print = "equally weighted;", summary = ", equally weighted"),
    list(P = rbind(a, a, b), w = NULL, print = merged, summary = paste0(", ", merged)),
    list(P = rbind(a, b), w = c(3, 1), print = "(from 2 cases)", summary = ", weighted"),
    list(P = rbind(a, a, b), w = c(1, 1, 2), print = "equally weighted;", summary = ", equally weighted"))
  cases[[3]]$print <- "weighted; mean"
  for (cs in cases) {
    set.seed(1)
    cv <- arlCurve(k = 0.3, p0 = cs$P, hMax = 3, nRep = 50, weights = cs$w)
    printed <- paste(capture.output(print(cv$p0)), collapse = " ")
    expect_true(grepl(cs$print, printed, fixed = TRUE), info = printed)
    set.seed(1)
    hs <- suppressWarnings(hSearch(k = 0.3, p0 = cs$P, arl0 = 10, nRep = 100, weights = cs$w,
                                   progress = FALSE))
    out <- paste(capture.output(print(summary(hs))), collapse = " ")
    expect_true(grepl(cs$summary, out, fixed = TRUE), info = out)
  }
})
