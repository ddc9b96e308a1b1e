# Same seed, same results: a table of small calls over every front end and
# every design mode, each run under its own seed, saved from one build of
# the package and compared with another's.
#
#   R_LIBS=/path/to/lib Rscript tools/same-seed.R save FILE
#   R_LIBS=/path/to/lib Rscript tools/same-seed.R compare FILE [ONLY]
#
# `save` runs the table and writes what every call gave (its value, its
# warnings, or its error, and the generator's state after it) to FILE.
# `compare` runs the table again with the library on R_LIBS and compares
# each call with FILE field by field with identical(), one line per
# difference (call, field, what differs); it exits non-zero if any differs.
# ONLY (a regular expression) runs the calls whose names match it.
# With SAME_SEED_METHOD=runs (or cycles) in the environment, every call of a
# function that has an argument `method` gets method = that value: under
# "runs" a build with the estimator field must give what one without it gave.
#
# Functions inside a result (a risk model's fit and predict) are compared by
# their deparsed source, environments not at all. A field can be left out of
# the comparison by name in `excluded` below, with the reason beside it.
# The clustered calls run on a cluster of 1 and one of 3 workers each made
# here; results are meant to be the same for any number of workers, and the
# serial twin of each is in the table too.

suppressPackageStartupMessages(library(dorvik))

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 2L || !args[1L] %in% c("save", "compare"))
  stop("usage: Rscript tools/same-seed.R save|compare FILE [ONLY]")
mode <- args[1L]; file <- args[2L]
only <- if (length(args) >= 3L) args[3L] else ""

# Fields left out of the comparison, by name (at any depth), and why.
excluded <- c(
  # none so far
)
# More, for one run: SAME_SEED_EXCLUDE=field1,field2 (say why in the report).
excluded <- c(excluded, strsplit(Sys.getenv("SAME_SEED_EXCLUDE"), ",", fixed = TRUE)[[1L]])

# ---- inputs shared by the calls ---------------------------------------------
p5 <- rep(0.2, 5)
p4 <- rep(0.25, 4)
p1_4 <- c(0.45, 0.2, 0.2, 0.15)
p3 <- c(low = 0.5, mid = 0.3, high = 0.2)
P3 <- rbind(c(0.5, 0.3, 0.2), c(0.6, 0.3, 0.1), c(0.8, 0.15, 0.05),
            c(0.7, 0.2, 0.1))
colnames(P3) <- names(p3)
P3w <- c(1, 2, 3, 4)
week <- 1:20
sev <- 0.10 + 0.04 * cos(2 * pi * week / 20)
sched <- schedule(cbind(mild = 0.7 - sev, moderate = 0.3, severe = sev),
                  n = round(10 + 5 * sin(2 * pi * week / 20)))
set.seed(11)
ref <- factor(sample(names(p3), 300, TRUE, prob = p3), levels = names(p3))
set.seed(12)
refDat <- data.frame(age = rnorm(150, 60, 10))
refDat$died <- rbinom(150, 1, plogis(-2 + 0.05 * (refDat$age - 60)))
rm <- riskModel(refDat,
  fit = function(d) glm(died ~ age, binomial, data = d),
  predict = function(f, cases) {
    p <- predict(f, cases, type = "response")
    cbind(alive = 1 - p, died = p)
  },
  cases = data.frame(age = seq(40, 80, by = 10)))
counts <- rbind(c(5, 3, 2), c(4, 4, 1), c(9, 1, 0), c(8, 1, 1))
set.seed(13)
labels <- factor(sample(names(p3), 60, TRUE, prob = c(.4, .3, .3)),
                 levels = names(p3))

cl1 <- parallel::makeCluster(1)
cl3 <- parallel::makeCluster(3)
on.exit({ parallel::stopCluster(cl1); parallel::stopCluster(cl3) })

# ---- the table: name = quote(call); every call runs after set.seed(seed) ------
calls <- list(
  # getARL
  getARL.fixed      = quote(getARL(5, 1, p5, nRep = 500)),
  getARL.shift      = quote(getARL(5, 1, p4, p1_4, nRep = 500, tau = 5)),
  getARL.n3         = quote(getARL(8, 1, p3, nRep = 300, n = 3)),
  getARL.mix        = quote(getARL(5, 0.5, P3, nRep = 300)),
  getARL.mixW       = quote(getARL(5, 0.5, P3, nRep = 300, weights = P3w)),
  getARL.cap        = quote(getARL(12, 0.2, p3, nRep = 200, maxRL = 300)),
  getARL.cl1        = quote(getARL(5, 1, p5, nRep = 500, cl = cl1)),
  getARL.cl3        = quote(getARL(5, 1, p5, nRep = 500, cl = cl3)),
  getARL.mix.cl3    = quote(getARL(5, 0.5, P3, nRep = 300, cl = cl3)),
  # hSearch
  hSearch.fixed     = quote(hSearch(1, p4, arl0 = 50, nRep = 400, progress = FALSE)),
  hSearch.n2        = quote(hSearch(1, p3, arl0 = 50, nRep = 300, n = 2, progress = FALSE)),
  hSearch.mix       = quote(hSearch(0.5, P3, arl0 = 50, nRep = 300, progress = FALSE)),
  hSearch.mixW      = quote(hSearch(0.5, P3, arl0 = 50, nRep = 300, weights = P3w, progress = FALSE)),
  hSearch.within    = quote(hSearch(1, p4, within = 50, alpha = 0.1, nRep = 400, progress = FALSE)),
  hSearch.schedule  = quote(hSearch(1, sched, within = 20, alpha = 0.1, nRep = 300, progress = FALSE)),
  hSearch.ref       = quote(hSearch(0.2, reference = ref, arl0 = 50, nRep = 500, nBoot = 50, nRepBoot = 100, progress = FALSE)),
  hSearch.ref.within= quote(hSearch(0.2, reference = ref, within = 30, alpha = 0.1, nRep = 500, nBoot = 50, nRepBoot = 100, progress = FALSE)),
  hSearch.model     = quote(hSearch(k = 0.5, arl0 = 50, model = rm, nRep = 500, nBoot = 50, nRepBoot = 100, progress = FALSE)),
  hSearch.cap       = quote(hSearch(0.2, p3, arl0 = 100, nRep = 200, maxRL = 400, progress = FALSE)),
  hSearch.cl1       = quote(hSearch(1, p4, arl0 = 50, nRep = 400, cl = cl1, progress = FALSE)),
  hSearch.cl3       = quote(hSearch(1, p4, arl0 = 50, nRep = 400, cl = cl3, progress = FALSE)),
  hSearch.ref.cl3   = quote(hSearch(0.2, reference = ref, arl0 = 50, nRep = 500, nBoot = 50, nRepBoot = 100, cl = cl3, progress = FALSE)),
  hSearch.ref.cl1   = quote(hSearch(0.2, reference = ref, arl0 = 50, nRep = 500, nBoot = 50, nRepBoot = 100, cl = cl1, progress = FALSE)),
  hSearch.within.cl3= quote(hSearch(1, p4, within = 50, alpha = 0.1, nRep = 400, cl = cl3, progress = FALSE)),
  # kSearch
  kSearch.fixed     = quote(kSearch(p4, p1_4, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 300, tau = 10, progress = FALSE)),
  kSearch.steady    = quote(kSearch(p4, p1_4, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 300, delay = "steady", progress = FALSE)),
  kSearch.n2        = quote(kSearch(p4, p1_4, arl0 = 40, kValues = c(0.3, 0.9), nRep = 300, n = 2, progress = FALSE)),
  kSearch.mix       = quote(kSearch(P3, oddsShift(c(low = 1, mid = 1, high = 2)), arl0 = 40, kValues = c(0.2, 0.5), nRep = 300, progress = FALSE)),
  kSearch.within    = quote(kSearch(p4, p1_4, within = 40, alpha = 0.2, kValues = c(0.3, 0.9), nRep = 300, progress = FALSE)),
  kSearch.ref       = quote(kSearch(p1 = c(0.4, 0.3, 0.3), reference = ref, arl0 = 40, kValues = c(0.2, 0.5), nRep = 300, nBoot = 50, nRepBoot = 100, progress = FALSE)),
  kSearch.model     = quote(kSearch(p1 = oddsShift(c(alive = 1, died = 2)), model = rm, arl0 = 40, kValues = c(0.1, 0.3), nRep = 300, nBoot = 50, nRepBoot = 100, progress = FALSE)),
  kSearch.ref.cl3   = quote(kSearch(p1 = c(0.4, 0.3, 0.3), reference = ref, arl0 = 40, kValues = c(0.2, 0.5), nRep = 300, nBoot = 50, nRepBoot = 100, cl = cl3, progress = FALSE)),
  refuse.hSearch.model.cl = quote(hSearch(k = 0.5, arl0 = 50, model = rm, nRep = 500, nBoot = 50, nRepBoot = 100, cl = cl3, progress = FALSE)),
  kSearch.cl1       = quote(kSearch(p4, p1_4, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 300, tau = 10, cl = cl1, progress = FALSE)),
  kSearch.cl3       = quote(kSearch(p4, p1_4, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 300, tau = 10, cl = cl3, progress = FALSE)),
  # arlCurve, runLengths, pRunLength
  arlCurve.fixed    = quote(arlCurve(1, p5, hMax = 9, nRep = 500)),
  arlCurve.shift    = quote(arlCurve(1, p4, p1_4, tau = 3, hMax = 8, nRep = 300)),
  arlCurve.n2       = quote(arlCurve(1, p3, hMax = 8, nRep = 300, n = 2)),
  arlCurve.mix      = quote(arlCurve(0.5, P3, hMax = 6, nRep = 300, weights = P3w)),
  arlCurve.schedule = quote(arlCurve(1, sched, hMax = 8, nRep = 300)),
  arlCurve.cl3      = quote(arlCurve(1, p5, hMax = 9, nRep = 500, cl = cl3)),
  arlCurve.cl1      = quote(arlCurve(1, p5, hMax = 9, nRep = 500, cl = cl1)),
  pRunLength.curve  = quote(pRunLength(arlCurve(1, p5, hMax = 9, nRep = 500), c(1, 10, 50), h = c(6, 9))),
  pRunLength.sched  = quote(pRunLength(arlCurve(1, sched, hMax = 8, nRep = 300), c(5, 20), h = c(4, 8))),
  runLengths.curve  = quote(runLengths(arlCurve(1, p5, hMax = 9, nRep = 300), h = 9)),
  runLengths.arl    = quote(runLengths(getARL(6, 1, p5, nRep = 300))),
  quantile.arl      = quote(quantile(getARL(6, 1, p5, nRep = 300), c(0.1, 0.5))),
  # arlProfile
  arlProfile.fixed  = quote(arlProfile(5, 1, p4, p1_4, nRep = 300)),
  arlProfile.mix    = quote(arlProfile(5, 0.5, P3, oddsShift(c(low = 1, mid = 1, high = 2)), nRep = 200)),
  arlProfile.cl3    = quote(arlProfile(5, 1, p4, p1_4, nRep = 300, cl = cl3)),
  # delayProfile
  delayProfile.fixed= quote(delayProfile(5, 1, p4, p1_4, tau = c(0, 5, 20), nRep = 300)),
  delayProfile.n2   = quote(delayProfile(6, 1, p4, p1_4, tau = c(0, 10), nRep = 300, n = 2)),
  delayProfile.mix  = quote(delayProfile(5, 0.5, P3, oddsShift(c(low = 1, mid = 1, high = 2)), tau = c(0, 10), nRep = 200)),
  delayProfile.cl1  = quote(delayProfile(5, 1, p4, p1_4, tau = c(0, 5, 20), nRep = 300, cl = cl1)),
  delayProfile.cl3  = quote(delayProfile(5, 1, p4, p1_4, tau = c(0, 5, 20), nRep = 300, cl = cl3)),
  # chartGuarantee
  chartGuarantee.arl    = quote(chartGuarantee(h = 6, k = 0.5, reference = ref, nRep = 500, nBoot = 100, nRepBoot = 100, progress = FALSE)),
  chartGuarantee.within = quote(chartGuarantee(h = 6, k = 0.5, reference = ref, within = 50, nRep = 500, nBoot = 100, nRepBoot = 100, progress = FALSE)),
  chartGuarantee.cl3    = quote(chartGuarantee(h = 6, k = 0.5, reference = ref, within = 50, nRep = 500, nBoot = 100, nRepBoot = 100, cl = cl3, progress = FALSE)),
  # referenceSize
  referenceSize.fixed = quote(referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), m = c(100, 300), arl0 = 40, p1 = c(0.4, 0.3, 0.3), nSamples = 10, nBoot = 50, nRep = 200, nRepBoot = 100, progress = FALSE)),
  referenceSize.cl3   = quote(referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), m = c(100, 300), arl0 = 40, p1 = c(0.4, 0.3, 0.3), nSamples = 10, nBoot = 50, nRep = 200, nRepBoot = 100, cl = cl3, progress = FALSE)),
  # catCusum, eventsToSignal, estimateP0 (no draws: same input, same output)
  catCusum.labels   = quote(catCusum(labels, p0 = p3, k = 0.5, h = 3, restart = TRUE)),
  catCusum.ref      = quote(catCusum(labels, k = 0.5, h = 3, reference = ref)),
  catCusum.counts   = quote(catCusum(counts, p0 = c(0.5, 0.3, 0.2), k = 1, h = 6)),
  catCusum.risk     = quote(catCusum(counts, p0 = P3, k = 1, h = 6)),
  catCusum.design   = quote(catCusum(labels, design = hSearch(0.5, p3, arl0 = 50, nRep = 300, progress = FALSE))),
  eventsToSignal.all= quote(eventsToSignal(catCusum(labels, p0 = p3, k = 0.5, h = 3, restart = TRUE))),
  estimateP0.ref    = quote(estimateP0(ref)),
  # refusals: the message is the result
  refuse.getARL.schedule  = quote(getARL(5, 1, sched, nRep = 100)),
  refuse.hSearch.schedARL = quote(hSearch(1, sched, arl0 = 50, nRep = 100, progress = FALSE)),
  refuse.hSearch.p0ref    = quote(hSearch(1, p3, reference = ref, arl0 = 50, nRep = 100, progress = FALSE)),
  refuse.hSearch.alphaOnly= quote(hSearch(1, p3, alpha = 0.1, nRep = 100, progress = FALSE)),
  refuse.kSearch.modelP0  = quote(kSearch(p3, p3, model = rm, arl0 = 50, nRep = 100, progress = FALSE)),
  refuse.kSearch.schedule = quote(kSearch(sched, p1 = oddsShift(c(mild = 1, moderate = 1, severe = 2)), arl0 = 50, nRep = 100, progress = FALSE))
)

# ---- running ------------------------------------------------------------------
withMethod <- Sys.getenv("SAME_SEED_METHOD")
addMethod <- function(expr) {
  if (!nzchar(withMethod) || !is.call(expr)) return(expr)
  f <- as.character(expr[[1L]])
  if (exists(f, mode = "function") && "method" %in% names(formals(get(f))) &&
      is.null(expr$method)) expr$method <- withMethod
  for (j in seq_along(expr)[-1L]) if (is.call(expr[[j]])) expr[[j]] <- addMethod(expr[[j]])
  expr
}

runOne <- function(expr, seed) {
  expr <- addMethod(expr)
  set.seed(seed)
  warns <- character()
  value <- tryCatch(withCallingHandlers(eval(expr, globalenv()),
                                        warning = function(w) {
                                          warns <<- c(warns, conditionMessage(w))
                                          invokeRestart("muffleWarning")
                                        }),
                    error = function(e) structure(conditionMessage(e), class = "sameSeedError"))
  list(value = value, warnings = warns, seed = .Random.seed)
}

sel <- if (nzchar(only)) grep(only, names(calls)) else seq_along(calls)
out <- list()
t0 <- proc.time()[["elapsed"]]
for (i in sel) {
  nm <- names(calls)[i]
  out[[nm]] <- runOne(calls[[i]], seed = 1000L + i)
}
cat(sprintf("%d calls in %.1f s\n", length(sel), proc.time()[["elapsed"]] - t0))

# ---- comparing ----------------------------------------------------------------
# Differences between a and b as "path: what" lines; functions by source.
differ <- function(a, b, path) {
  if (is.function(a) || is.function(b)) {
    if (!is.function(a) || !is.function(b) ||
        !identical(deparse(a), deparse(b))) return(paste0(path, ": function differs"))
    return(character())
  }
  if (is.environment(a) || is.environment(b)) return(character())
  if (is.list(a) && is.list(b) && !is.data.frame(a) && !inherits(a, "formula")) {
    na <- names(a); nb <- names(b)
    out <- character()
    if (!identical(class(a), class(b)))
      out <- c(out, sprintf("%s: class %s vs %s", path, paste(class(a), collapse = "/"),
                            paste(class(b), collapse = "/")))
    if (is.null(na) || is.null(nb)) {
      if (length(a) != length(b)) return(c(out, sprintf("%s: length %d vs %d", path, length(a), length(b))))
      for (j in seq_along(a)) out <- c(out, differ(a[[j]], b[[j]], sprintf("%s[[%d]]", path, j)))
      return(out)
    }
    keep <- function(n) setdiff(n, excluded)
    gone <- setdiff(keep(na), nb); new <- setdiff(keep(nb), na)
    if (length(gone)) out <- c(out, sprintf("%s: field(s) missing now: %s", path, paste(gone, collapse = ", ")))
    if (length(new)) out <- c(out, sprintf("%s: new field(s): %s", path, paste(new, collapse = ", ")))
    for (f in intersect(keep(na), nb))
      out <- c(out, differ(a[[f]], b[[f]], paste0(path, "$", f)))
    return(out)
  }
  if (is.data.frame(a) && is.data.frame(b)) {
    out <- character()
    if (!identical(attributes(a)[c("names", "row.names", "class")],
                   attributes(b)[c("names", "row.names", "class")]))
      out <- c(out, paste0(path, ": data frame shape/names differ"))
    for (f in intersect(setdiff(names(a), excluded), names(b)))
      out <- c(out, differ(a[[f]], b[[f]], paste0(path, "$", f)))
    return(out)
  }
  if (identical(a, b)) return(character())
  if (!identical(class(a), class(b))) return(sprintf("%s: class %s vs %s", path,
    paste(class(a), collapse = "/"), paste(class(b), collapse = "/")))
  if (!identical(attributes(a), attributes(b)) && identical(unclass(a), unclass(b)))
    return(paste0(path, ": attributes differ"))
  if (length(a) != length(b)) return(sprintf("%s: length %d vs %d", path, length(a), length(b)))
  if (is.numeric(a)) {
    d <- suppressWarnings(max(abs(a - b), na.rm = TRUE))
    return(sprintf("%s: values differ (max abs diff %g)", path, d))
  }
  sprintf("%s: values differ", path)
}

if (mode == "save") {
  saveRDS(list(results = out, version = as.character(packageVersion("dorvik")),
               lib = find.package("dorvik")), file)
  cat("saved", length(out), "calls to", file, "from", find.package("dorvik"), "\n")
} else {
  base <- readRDS(file)$results
  bad <- 0L
  for (nm in names(out)) {
    if (is.null(base[[nm]])) { cat(nm, ": not in the saved run\n"); next }
    d <- differ(base[[nm]], out[[nm]], nm)
    if (length(d)) { bad <- bad + 1L; cat(d, sep = "\n") }
  }
  cat(sprintf("%d of %d calls differ\n", bad, length(out)))
  if (bad > 0L) quit(status = 1L)
}
