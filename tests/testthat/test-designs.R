# The designs each function takes: the table the resolver refuses from
# (.designs, R/design-input.R) and the one ?hSearch shows as "Designs" are
# the same table, and every refusal in it is made, before any draw.

# The "Designs" table of the installed ?hSearch as a character matrix, one
# row per line of the table, its header dropped.
rdDesigns <- function() {
  rd <- tools::Rd_db("dorvik")[["hSearch.Rd"]]
  text <- function(x) {
    if (is.list(x)) paste(vapply(x, text, ""), collapse = "") else as.character(x)
  }
  section <- Filter(function(x) identical(attr(x, "Rd_tag"), "\\section") &&
                      identical(text(x[[1L]]), "Designs"), rd)[[1L]]
  tab <- Filter(function(x) identical(attr(x, "Rd_tag"), "\\tabular"), section[[2L]])[[1L]]
  cells <- list(); row <- character(); cell <- ""
  for (x in tab[[2L]]) {
    tag <- attr(x, "Rd_tag")
    if (identical(tag, "\\tab")) { row <- c(row, trimws(cell)); cell <- "" }
    else if (identical(tag, "\\cr")) {
      cells[[length(cells) + 1L]] <- c(row, trimws(cell)); row <- character(); cell <- ""
    } else cell <- paste0(cell, gsub("\\s+", " ", text(x)))
  }
  m <- do.call(rbind, cells)
  m[-1L, , drop = FALSE]
}

# The resolver's table in the page's words.
codeDesigns <- function() {
  d <- dorvik:::.designs
  target <- c(arl0 = "arl0", alarm = "within", none = "given h")[d$target]
  cell <- function(x) ifelse(x == "yes", "yes", ifelse(x == "no", "", sprintf("no (%s)", x)))
  cbind(d$fn, unname(target), cell(d$fixed), cell(d$mix), cell(d$schedule),
        cell(d$reference), cell(d$riskModel))
}

test_that("the page's Designs table is the resolver's table", {
  page <- rdDesigns()
  code <- codeDesigns()
  expect_identical(dim(page), dim(code))
  dimnames(page) <- dimnames(code) <- NULL
  expect_identical(page, code)
})

test_that("every refusal of the table is made before any draw, and says what is refused", {
  p <- c(a = 0.5, b = 0.3, c = 0.2)
  P <- rbind(c(0.5, 0.3, 0.2), c(0.6, 0.3, 0.1))
  colnames(P) <- names(p)
  s <- schedule(rbind(p, c(0.6, 0.3, 0.1)), n = 2)
  ref <- factor(rep(names(p), c(50, 30, 20)), levels = names(p))
  model <- riskModel(data.frame(x = 1:20, y = rep(0:1, 10)),
                     fit = function(d) stop("not fitted in a refusal"),
                     predict = function(f, cases) cbind(a = rep(0.5, nrow(cases)), b = 0.5))
  shift <- c(0.4, 0.3, 0.3)
  cases <- list(
    list(quote(hSearch(1, s, arl0 = 50)), "within"),
    list(quote(kSearch(s, shift, arl0 = 50)), "schedule"),
    list(quote(kSearch(s, shift, within = 5, alpha = 0.1)), "schedule"),
    list(quote(hSearch(1, within = 20, alpha = 0.1, model = model)), "'within' does not apply"),
    list(quote(kSearch(p1 = oddsShift(c(1, 2)), within = 20, alpha = 0.1, model = model)), "'within' does not apply"),
    list(quote(referenceSize(k = 0.2, p0 = P, m = 100)), "case mix"),
    list(quote(referenceSize(k = 0.2, p0 = s, m = 100)), "schedule"),
    list(quote(getARL(5, 1, s)), "schedule"),
    list(quote(arlProfile(5, 1, s, list(shift))), "schedule"),
    list(quote(delayProfile(5, 1, s, shift)), "schedule"),
    list(quote(hSearch(1, p, reference = ref)), "not both"),
    list(quote(hSearch(1, p, nBoot = 100)), "applies only to a design from a reference"),
    list(quote(kSearch(p, shift, pseudo = 1)), "applies only to a design from a reference"),
    list(quote(hSearch(1, reference = ref, maxRL = 100)), "'maxRL' applies to a given 'p0' only"),
    list(quote(arlCurve(1, s, hMax = 5, n = 3)), "'n' does not apply to a schedule"),
    list(quote(hSearch(1, s, within = 2, alpha = 0.1, maxRL = 10)), "'maxRL' does not apply to a schedule"))
  for (cs in cases) {
    state <- rngState()
    expect_error(eval(cs[[1L]]), cs[[2L]], info = deparse(cs[[1L]]))
    expect_identical(get(".Random.seed", envir = globalenv()), state, info = deparse(cs[[1L]]))
  }
})

test_that("the resolver decides the model, its source, the target and the estimator once", {
  p <- c(0.5, 0.3, 0.2)
  P <- rbind(c(0.5, 0.3, 0.2), c(0.6, 0.3, 0.1))
  s <- schedule(rbind(p, c(0.6, 0.3, 0.1)))
  ref <- factor(rep(c("a", "b", "c"), c(50, 30, 20)))
  # A front end of the same arguments as hSearch() that returns its input.
  probe <- hSearch
  body(probe) <- quote(dorvik:::.designInput("hSearch"))
  environment(probe) <- asNamespace("dorvik")
  cases <- list(
    list(quote(probe(1, p)), "fixed", "given", "arl0", "dorvikDesignGiven"),
    list(quote(probe(1, P, within = 10, alpha = 0.1)), "mix", "given", "alarm", "dorvikDesignGiven"),
    list(quote(probe(1, s, within = 2, alpha = 0.1)), "schedule", "given", "alarm", "dorvikDesignGiven"),
    list(quote(probe(1, reference = ref, nBoot = 100)), "fixed", "reference", "arl0", "dorvikDesignReference"))
  for (cs in cases) {
    d <- eval(cs[[1L]])
    expect_identical(c(d$kind, d$source, d$target), unlist(cs[2:4]), info = deparse(cs[[1L]]))
    expect_s3_class(d, c(cs[[5L]], "dorvikDesignInput"), exact = TRUE)
    expect_identical(c(d$method, d$estimator), c("auto", "runs"))
  }
  expect_identical(probe(1, s, within = 2, alpha = 0.1)$maxRL, 3L)
  expect_identical(probe(1, p, method = "runs")$estimator, "runs")
  expect_error(probe(1, p, method = "cycles"), "not available")
  expect_error(probe(1, p, method = "exact"), "'method' must be one of")
})
