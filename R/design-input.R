# One design input: what a call designs (or evaluates), resolved once from
# its arguments into a classed description that the design machinery reads
# instead of looking at the arguments again.
#
#   kind      the in-control model: "fixed" (a probability vector p0), "mix"
#             (a case mix of risk profiles, a dorvikMix), "schedule" (a
#             dorvikSchedule)
#   source    where it comes from: "given", "reference" (estimated from a
#             reference sample; est holds the estimate), "riskModel" (the
#             fit of a risk model; risk holds the model and its profiles)
#   target    "arl0", "alarm" (within and alpha) or "none" (a given h)
#   p0, p1    the in-control model in the form the runs take, and the shift
#             (NULL where there is none); cats the category names
#   n, maxRL  observations per time point and the cap of a run
#   method    the estimator asked for, estimator the one used (.estimator())
#   boot      the bootstrap's settings of an estimated model (NULL if given)
#
# Its class is c("dorvikDesign<Source>", "dorvikDesignInput"). The front
# ends read: check what is theirs alone, .designInput(), the design, the
# result. Which combinations of model and target a function takes is the
# table .designs (shown on ?hSearch as "Designs"; a test holds the two
# together); the arguments that do not apply to a model are refused from
# the table .notApplicable.

# Which in-control models each function takes, per target: "yes", or the
# number of the refusal on ?hSearch's "Designs" (0: the function has no
# such argument, "no"). hSearch and kSearch take a risk model on arl0 only.
.designs <- data.frame(
  fn        = c("hSearch", "hSearch", "kSearch", "kSearch", "referenceSize",
                "referenceSize", "getARL", "arlCurve", "arlProfile",
                "delayProfile", "chartGuarantee"),
  target    = c("arl0", "alarm", "arl0", "alarm", "arl0", "alarm", "none",
                "none", "none", "none", "none"),
  fixed     = c("yes", "yes", "yes", "yes", "yes", "4", "yes", "yes", "yes", "yes", "no"),
  mix       = c("yes", "yes", "yes", "yes", "1", "1", "yes", "yes", "yes", "yes", "no"),
  schedule  = c("5", "yes", "5", "5", "5", "5", "5", "yes", "5", "5", "no"),
  reference = c("yes", "yes", "yes", "yes", "3", "3", "2", "2", "2", "2", "yes"),
  riskModel = c("yes", "6", "yes", "6", "no", "no", "no", "no", "no", "no", "no"),
  stringsAsFactors = FALSE)

# The arguments that do not apply to an in-control model's source or kind,
# and why; the first one a call gives is refused (in this order).
.notApplicable <- list(
  riskModel = c(
    p0 = "the model gives the profiles",
    reference = "the model gives the profiles",
    within = "it takes an 'arl0' target only",
    alpha = "it takes an 'arl0' target only",
    cl = "it runs serially (leave out 'cl')",
    pseudo = paste0("'pseudo' sets the bootstrap of a reference sample ",
                    "('reference'); the model's bootstrap refits the model to ",
                    "resampled cases"),
    maxRL = "its runs stop at the default cap of %d time points",
    weights = "the model gives the profiles (give the cases' weights to riskModel())",
    nFit = paste0("'nFit' sets the bootstrap of a reference sample ",
                  "('reference'); the model's bootstrap refits the model to ",
                  "resampled cases"),
    replicates = paste0("'replicates' applies to a design from a reference sample ",
                        "('reference'); the model's bootstrap refits the model to ",
                        "resampled cases")),
  schedule = c(
    p1 = "a schedule is designed in control: its rows are both the draws and the chart's reference",
    tau = "a schedule starts at its first time point",
    n = "the schedule holds the number of observations per time point: give it to schedule()",
    weights = "the rows of a schedule are used in order, not drawn by weight",
    maxRL = "its runs end after its last time point"),
  given = c(coverage = "", nBoot = "", nRepBoot = "", pseudo = "", nFit = "",
            replicates = ""))

# The arguments of the calling front end: a function of an argument's name
# giving its value (NULL for one missing without a default; a default is
# evaluated only when asked for), and which arguments the caller gave.
.frontArgs <- function(frame, fn) {
  f <- formals(fn)
  nm <- setdiff(names(f), "...")
  given <- vapply(nm, function(a) !eval(call("missing", as.name(a)), frame), TRUE)
  value <- function(a) {
    if (!a %in% nm || (!given[[a]] && identical(f[[a]], quote(expr = )))) NULL
    else get(a, envir = frame)
  }
  list(value = value, given = given)
}

# The refusal of `what` (a name in .notApplicable[[from]]) for a model
# from `from`.
.refuseFor <- function(from, what) {
  why <- .notApplicable[[from]][[what]]
  switch(from,
    riskModel = stop(sprintf("%s does not apply to a design from a risk model ('model'): %s",
                             sQuote(what, FALSE),
                             if (what == "maxRL") sprintf(why, .runCap) else why),
                     call. = FALSE),
    schedule = stop(sprintf("'%s' does not apply to a schedule 'p0': %s", what, why),
                    call. = FALSE),
    given = stop(sprintf(paste0("%s applies only to a design from a reference ",
                                "sample: give 'reference' instead of 'p0'"),
                         sQuote(what, FALSE)), call. = FALSE))
}

# Refuses the first of the given arguments that does not apply to `from`.
.refuseGiven <- function(from, given) {
  bad <- names(.notApplicable[[from]])
  bad <- bad[bad %in% names(given)[given]]
  if (length(bad)) .refuseFor(from, bad[1L])
}

# The estimator a design uses: method = "auto" is whole runs for every
# design for now. This is the one place that picks it: the cycles estimator
# plugs in here (and in the designs that read d$estimator).
.estimator <- function(method, d = NULL) {
  if (is.null(method)) method <- "auto"
  if (identical(method, c("auto", "runs", "cycles"))) method <- "auto"   # the default
  if (!is.character(method) || length(method) != 1L ||
      !method %in% c("auto", "runs", "cycles")) {
    .refuse("method", "be one of \"auto\", \"runs\" or \"cycles\"", method)
  }
  if (method == "cycles") {
    stop("method = \"cycles\" is not available in this version; use \"runs\"",
         call. = FALSE)
  }
  list(method = method, estimator = "runs")
}

# The design input of a call of front end `fn` (hSearch, kSearch) from its
# arguments as given in its frame. Refuses what the tables refuse, converts
# the in-control model into the form the runs take and estimates it where
# it comes from a reference or a risk model. Numbers (k, arl0, nRep, ...)
# are checked by the design's setup (.hSearchSetup()).
.designInput <- function(fn, frame = parent.frame()) {
  a <- .frontArgs(frame, sys.function(sys.parent()))
  g <- a$given
  hasP1 <- "p1" %in% names(g)     # the shift is part of the design (kSearch)
  v <- list()
  for (x in c("p0", "p1", "reference", "model", "arl0", "within", "alpha", "n",
              "maxRL", "weights", "method", "pseudo", "coverage", "nBoot",
              "nRepBoot", "nFit", "replicates", "cl")) v[x] <- list(a$value(x))
  for (x in setdiff(names(v), names(g))) g[[x]] <- FALSE
  # Given means given and not NULL for the arguments whose default is NULL.
  g[["p0"]] <- g[["p0"]] && !is.null(v$p0)
  for (x in c("reference", "within", "alpha", "cl", "weights", "nFit", "model")) {
    g[[x]] <- !is.null(v[[x]])
  }
  source <- if (g[["model"]]) "riskModel" else if (g[["reference"]]) "reference" else "given"
  kind <- if (source == "riskModel") "mix"
          else if (g[["p0"]] && .isSchedule(v$p0)) "schedule"
          else if (g[["p0"]] && .isCounts(v$p0)) "mix" else "fixed"
  target <- if (g[["within"]] || g[["alpha"]]) "alarm" else "arl0"
  d <- list(fn = fn, kind = kind, source = source, target = target,
            p0 = NULL, p1 = NULL, cats = NULL, est = NULL, risk = NULL,
            boot = NULL, arl0 = v$arl0, arl0Given = g[["arl0"]],
            within = v$within, alpha = v$alpha, n = v$n, maxRL = v$maxRL,
            weights = v$weights)
  d[c("method", "estimator")] <- .estimator(v$method, d)
  if (hasP1 && !g[["p1"]] && (g[["p0"]] || source != "given")) {
    if (source == "riskModel") {
      .refuseGiven("riskModel", g)
      .checkRiskModel(v$model)
    }
    stop(if (kind == "mix") "'p1' is missing: give the shift of the profiles" else
           "'p1' is missing: give the probabilities after the shift", call. = FALSE)
  }
  d <- switch(source, riskModel = .inputRiskModel(d, v, g),
              reference = .inputReference(d, v, g), given = .inputGiven(d, v, g))
  if (hasP1 && kind == "fixed") d <- .inputShift(d, v$p1)
  structure(d, class = c(paste0("dorvikDesign", .capFirst(source)), "dorvikDesignInput"))
}

# From a risk model: the fit to the reference cases gives the chart's case
# mix; a shift p1 shifts each of its profiles. What needs no fit is
# checked before it.
.inputRiskModel <- function(d, v, g) {
  .refuseGiven("riskModel", g)
  .checkRiskModel(v$model)
  d$boot <- .riskBootSetup(v$coverage, if (g[["nBoot"]]) v$nBoot else .riskBoot,
                           v$nRepBoot)
  d$n <- .checkWhole(v$n, "n", lower = 1, upper = .Machine$integer.max)
  P <- .riskFit(v$model)
  mix <- .mixDesign(P, v$p1, v$model$weights, d$n)
  d[c("p0", "p1")] <- list(mix$p0, mix$p1)
  d$risk <- list(model = v$model, P = P, boot = d$boot)
  d$maxRL <- .runCap
  d$d <- ncol(P)
  d
}

# Exactly one of p0 and reference.
.oneOfP0Reference <- function(g) {
  if (g[["p0"]] == g[["reference"]]) {
    stop(paste0("give either 'p0' (the in-control probabilities) or ",
                "'reference' (in-control data to estimate them from), not ",
                if (g[["p0"]]) "both" else "neither"), call. = FALSE)
  }
}

# From a reference sample: its estimate, and the replicates of the
# adjustment (bootstrap references, or draws of p0 from its posterior,
# design-rare.R).
.inputReference <- function(d, v, g) {
  .oneOfP0Reference(g)
  if (g[["maxRL"]]) {
    stop("'maxRL' applies to a given 'p0' only, not to a design from a reference sample",
         call. = FALSE)
  }
  .noWeights(v$weights)
  d$replicates <- if (is.null(v$replicates)) "bootstrap" else .checkReplicates(v$replicates)
  d$est <- .reference(v$reference, pseudo = v$pseudo)
  d$p0 <- d$est$p0
  d$maxRL <- .runCap
  d$d <- length(d$p0)
  d$p1 <- v$p1
  d$boot <- .bootFitSize(.bootSetup(v$coverage, v$nBoot, v$nRepBoot, v$nFit), d$d)
  if (d$replicates == "posterior") d$boot <- .bootSetup(v$coverage, v$nBoot, v$nRepBoot, v$nFit)
  d
}

# A given p0: a probability vector, a case mix (model-mix.R; p1 shifts each
# profile) or a schedule (model-schedule.R), refused where .designs refuses
# it for the function and target.
.inputGiven <- function(d, v, g) {
  .oneOfP0Reference(g)
  .refuseGiven("given", g)
  row <- .designs[.designs$fn == d$fn & .designs$target == d$target, ]
  if (d$kind == "schedule") {
    .refuseGiven("schedule", g[intersect(names(g), c("n", "weights", "maxRL"))])
  }
  if (!identical(row[[d$kind]], "yes")) .refuseKind(d$fn, d$kind, v$p0)
  if (d$kind == "schedule") {
    if (is.numeric(v$within) && length(v$within) == 1L &&
        isTRUE(v$within > v$p0$periods)) {
      stop(sprintf(paste0("'within' must be at most the %d time points of the ",
                          "schedule 'p0'; got %s"), v$p0$periods, format(v$within)),
           call. = FALSE)
    }
    d$p0 <- v$p0
    d$maxRL <- v$p0$periods + 1L
    d$d <- ncol(v$p0$p0)
  } else if (d$kind == "mix") {
    mix <- .mixDesign(v$p0, v$p1, v$weights, v$n)
    d[c("p0", "p1")] <- list(mix$p0, mix$p1)
    d$d <- ncol(mix$p0$profiles)
  } else {
    .noWeights(v$weights)
    d[c("p0", "p1")] <- list(v$p0, v$p1)
    d$d <- length(v$p0)
  }
  d
}

# The shift of a probability vector p0 (given or estimated): a named p1 in
# p0's order (model-names.R), both checked.
.inputShift <- function(d, p1) {
  if (d$source == "reference") d$p0 <- unname(d$p0)
  named <- .modelNames(d$p0, p1)
  p0 <- .checkProb(d$p0, "p0", allowZero = FALSE)
  .checkSameLength(named$p1, p0, "p1", "p0")
  d$p1 <- .withNames(.checkProb(named$p1, "p1", allowZero = TRUE), named$cats)
  d$p0 <- .withNames(p0, named$cats)
  d$cats <- named$cats
  d
}

.capFirst <- function(x) paste0(toupper(substr(x, 1L, 1L)), substring(x, 2L))

# The kind of in-control model p0 is ("fixed", "mix", "schedule"), decided
# here once for a call of fn on a target, and refused where .designs
# refuses it for fn.
.p0Kind <- function(fn, p0, target = "none") {
  kind <- if (.isSchedule(p0)) "schedule" else if (.isCounts(p0)) "mix" else "fixed"
  cell <- .designs[.designs$fn == fn & .designs$target == target, kind]
  if (!identical(cell, "yes")) .refuseKind(fn, kind, p0)
  kind
}

# Why fn refuses a kind of in-control model (the refusals 1 and 5 of
# ?hSearch's "Designs").
.kindRefusals <- list(
  schedule = c(
    getARL = paste0("a schedule 'p0' has no ARL of its own (its runs end after its ",
                    "last time point): read P(RL <= within) with ",
                    "pRunLength(arlCurve(k, p0, hMax = h), within, h = h), or design h ",
                    "with hSearch(k, p0, within =, alpha =)"),
    arlProfile = "its ARLs are after a shift, and a schedule is in control",
    delayProfile = "its delays are after a shift, and a schedule is in control",
    kSearch = "it chooses the allowance for a shift, and a schedule is in control",
    referenceSize = "it plans a reference sample of one in-control distribution, and a schedule has one per time point"),
  mix = c(
    referenceSize = paste0("it plans a reference sample, a count sample of one ",
                           "in-control distribution, and the profiles of a case mix ",
                           "come from a risk model fitted elsewhere")))

.refuseKind <- function(fn, kind, p0 = NULL) {
  if (fn == "hSearch") {
    stop(paste0("a schedule 'p0' is designed on the false-alarm probability ",
                "within it: give 'within' (at most its ", p0$periods,
                " time points) and 'alpha'"), call. = FALSE)
  }
  why <- .kindRefusals[[kind]][[fn]]
  if (fn == "getARL") stop(why, call. = FALSE)
  what <- if (kind == "schedule") "a schedule" else "a matrix of risk profiles (a case mix) as"
  stop(sprintf(paste0("%s() does not take %s 'p0': %s",
                      if (kind == "schedule") "; a schedule is designed with arlCurve() and hSearch(within =, alpha =)" else ""),
               fn, what, why), call. = FALSE)
}

# The in-control model of an evaluation at a given h (getARL(), arlCurve())
# of a kind decided by .p0Kind(), and its shift (p1 = p0 where not given):
# list(p0, p1, n, named), p0 and p1 in the form the runs take, named their
# category names (model-names.R); the allowance checked against them.
.inControlShift <- function(kind, k, p0, p1, p1Given, weights, n) {
  named <- .modelNames(p0, if (p1Given || kind != "mix") p1)
  if (!is.null(named$p1)) p1 <- named$p1
  if (kind == "mix") {
    # A case mix of risk profiles (model-mix.R); p1 shifts each profile.
    mix <- .mixDesign(p0, if (p1Given) p1, weights, n)
    p0 <- mix$p0; p1 <- mix$p1; n <- mix$n
    .checkAllowance(k, p0$profiles, "k", n = n)
  } else {
    .noWeights(weights)
    p0 <- .checkProb(p0, "p0", allowZero = FALSE)
    n <- .checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
    .checkAllowance(k, p0, "k", n = n)
    .checkSameLength(p1, p0, "p1", "p0")
    p1 <- .checkProb(p1, "p1", allowZero = TRUE)
  }
  list(p0 = p0, p1 = p1, n = n, named = named)
}
