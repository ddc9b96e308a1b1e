# The result classes: each class's fields, in order, and the one
# constructor, .newResult(), that every result is built by. A result is a
# list of exactly its class's fields (a data frame with them as attributes
# for "frame" classes); a field marked "?" may be absent (a search stopped
# before it found h has no extraRuns, say), every other one is always
# there, NULL where it does not apply. Methods dispatch on the class, never
# on which fields a result has. CONTRIBUTING.md ("Adding a result class")
# says how to add one.
#
# A class is either a class of its own (fields, and the classes it extends
# in is) or one made on top of another class's result (on: for each class
# it may sit on, the fields it adds after those of the result below). The
# class vector of a result on top is its class followed by the class
# vector of the result below: hSearch(reference = ) on a false-alarm
# target gives c("dorvikAdjustedSearch", "dorvikAlarmSearch",
# "dorvikHSearch", "dorvikSearch").
.resultClasses <- list(
  # getARL()
  dorvikARL = list(fields = c(
    "ARL", "SE", "runLengths", "h", "k", "p0", "p1", "nRep", "tau", "capped",
    "n", "maxRL")),
  # arlProfile(): a data frame of the shifts, these as its attributes
  dorvikProfile = list(frame = TRUE, fields = c(
    "h", "k", "p0", "p1", "tau", "nRep", "shiftName", "n", "maxRL")),
  # delayProfile()
  dorvikDelay = list(fields = c(
    "profile", "steady", "h", "k", "p0", "p1", "nRep", "n", "maxRL", "delays",
    "signal", "nObs")),
  # arlCurve(), and the curve of a search's runs: the engine's curve, then
  # the runs' description
  dorvikCurve = list(fields = c(
    "h", "upper", "ARL", "SE", "runs", "capped", "atom", "cluster", "hEnd",
    "hMax", "k", "p0", "p1", "tau", "nRep", "n", "nObs", "maxRL", "paths",
    # the estimator ("runs", "cycles"; design-cycles.R) and the cycles' ladder
    "method?", "cycles?")),
  # runLengths()
  dorvikRunLengths = list(fields = c(
    "lengths", "h", "k", "p0", "p1", "tau", "n", "cappedAt", "capped",
    "source", "maxRL")),
  # referenceSize()
  dorvikReferenceSize = list(fields = c(
    "table", "samples", "references", "k", "p0", "p1", "tau", "arl0", "n",
    "coverage", "nBoot", "nRep", "nRepBoot", "nSamples", "pseudo")),
  # chartGuarantee()
  dorvikGuarantee = list(fields = c(
    "h", "k", "p0", "m", "counts", "pseudo", "n", "coverage", "within",
    "arl0", "SE", "falseAlarm", "SEFalseAlarm", "ratio", "ratioFalseAlarm",
    "ratioInterval", "ratioIntervalFalseAlarm", "ratioIntervalPlain",
    "ratioIntervalPlainFalseAlarm", "heldInterval", "heldIntervalFalseAlarm",
    "student", "studentFalseAlarm",
    "bootInterval", "bootSecond", "targets", "targetsFalseAlarm", "nRep",
    "nBoot", "nFit", "nRepBoot", "boot", "bootFalseAlarm", "fit",
    "fitFalseAlarm", "emptyBoot", "redrawnBoot", "nObs", "messages")),
  # catCusum()
  dorvikCusum = list(fields = c(
    "statistic", "signals", "contributions", "distance", "time", "tsp", "n",
    "labels", "counts", "p0", "k", "h", "restart", "restarts", "stopped",
    "categories", "breaks", "reference", "sums", "state", "schedule")),
  # hSearch() on an ARL target (kept: what a search stopped before it found
  # h kept, which has no extraRuns)
  dorvikHSearch = list(is = "dorvikSearch", fields = c(
    "h", "arl0", "SE", "target", "Lh", "Uh", "history", "exact", "status",
    "messages", "kept?", "arlBelow", "stepAt", "nProbes", "nObs", "k", "p0",
    "nRep", "n", "tol", "maxProbes", "extraRuns?", "curve",
    # the step of the ARL its target lies across (design-steps.R), where there is one
    "step?",
    # the estimator, "runs" or "cycles" (design-cycles.R)
    "method?")),
  # hSearch(within =, alpha =); a search stopped before it found h has the
  # fields of an ARL search's only
  dorvikAlarmSearch = list(is = c("dorvikHSearch", "dorvikSearch"), fields = c(
    "h", "arl0", "SE", "arl0Lower?", "target", "within?", "alpha?",
    "falseAlarm?", "falseAlarmSE?", "Lh", "Uh", "history", "exact", "status",
    "messages", "kept?", "arlBelow", "stepAt", "nProbes", "nObs", "k", "p0",
    "nRep", "n", "tol", "maxProbes", "curve", "method?")),
  # hSearch(reference = ): the limit adjusted for an estimated p0, on the
  # plug-in search's result
  dorvikAdjustedSearch = list(on = list(
    dorvikHSearch = c(
      "hPlugin", "arl0Plugin", "SEPlugin", "ratio", "coverage", "nBoot",
      "nFit", "nRepBoot", "m", "counts", "pseudo", "boot", "fit", "emptyBoot",
      "redrawnBoot", "messagesPlugin"),
    dorvikAlarmSearch = c(
      "alphaAdjusted", "hPlugin", "arl0Plugin", "SEPlugin",
      "falseAlarmPlugin", "ratio", "coverage", "nBoot", "nFit", "nRepBoot",
      "m", "counts", "pseudo", "boot", "fit", "emptyBoot", "redrawnBoot",
      "messagesPlugin"))),
  # hSearch(reference =, replicates = "posterior"): the replicates drawn
  # from the posterior of p0 (design-rare.R); prior: the Dirichlet prior's
  # count, laws: the draws of p0
  dorvikPosteriorSearch = list(on = list(
    dorvikAdjustedSearch = c("replicates", "prior", "laws"))),
  # hSearch(model = ): adjusted for an estimated risk model (riskModel is
  # always TRUE; cases: the chart's cases; profiles: the fit's)
  dorvikRiskSearch = list(on = list(
    # lostBoot: the refits drawn again because they lost a category
    dorvikAdjustedSearch = c("riskModel", "cases", "profiles", "lostBoot"))),
  # kSearch()
  dorvikKSearch = list(is = "dorvikSearch", fields = c(
    "k", "h", "arl0", "SE0", "arl1", "SE1", "history", "searches", "search",
    "fresh", "target", "within", "alpha", "p0", "p1", "nRep", "tau", "n",
    "maxRL", "delay", "messages", "status", "nObs", "kept",
    # the rows whose limit lies just above a step (design-steps.R), where any does
    "steps?")),
  # kSearch(reference = )
  dorvikAdjustedKSearch = list(on = list(dorvikKSearch = c(
    "coverage", "nBoot", "nFit", "nRepBoot", "m", "counts", "pseudo"))),
  # kSearch(model = )
  dorvikRiskKSearch = list(on = list(
    dorvikAdjustedKSearch = c("riskModel", "cases", "profiles")))
)

# What summary() gives of each result, and the objects users build to
# describe what is designed (riskModel(), schedule()).
.resultClasses <- c(.resultClasses, list(
  summary.dorvikARL = list(fields = c(
    "ARL", "SE", "SDRL", "median", "quantiles", "min", "max", "capped",
    "capShare", "h", "k", "nRep", "tau", "nCat", "n", "maxRL", "inControl",
    "mix")),
  summary.dorvikProfile = list(fields = c(
    "table", "arl0", "fastest", "h", "k", "d", "nRep", "capped")),
  summary.dorvikDelay = list(fields = c("header", "table", "steady", "nObs")),
  summary.dorvikCurve = list(fields = c("header", "table", "steps", "pieces")),
  summary.dorvikHSearch = list(fields = c(
    "k", "d", "n", "nRep", "target", "alarm", "h", "periods", "piece", "arl0",
    "SE", "interval", "level", "status", "messages", "mix", "levels", "nObs",
    "cost", "quantiles", "first", "step", "method?", "cycles?")),
  summary.dorvikKSearch = list(fields = c(
    "target", "alarm", "d", "p0", "p1", "tau", "delay", "n", "nRep", "best",
    "chosen", "table", "status", "messages", "nObs", "adjusted", "steps")),
  summary.dorvikReferenceSize = list(fields = c(
    "sizes", "plugInEnough", "arl0", "coverage", "k", "d")),
  summary.dorvikGuarantee = list(fields = c(
    "guarantee", "table", "ratio", "ratioFalseAlarm", "ratioInterval",
    "ratioIntervalFalseAlarm", "ratioIntervalPlain", "fit", "boot", "nObs")),
  summary.dorvikCusum = list(fields = c(
    "chart", "signals", "details", "atSignal", "events", "nObs")),
  summary.dorvikRiskModel = list(fields = c(
    "m", "cases", "weighted", "distinct", "profiles")),
  dorvikRiskModel = list(fields = c("data", "fit", "predict", "cases", "weights")),
  dorvikSchedule = list(fields = c("p0", "n", "periods"))
))

# Every search, of whatever class, may carry what stopped it (set by
# .keepStopped(), model-stopped.R), as its last field.
.stoppedField <- "stoppedBy?"

# The fields, in order, of a result of class vector cls ("?" marks one that
# may be absent).
.resultFields <- function(cls) {
  entry <- .resultClasses[[cls[1L]]]
  if (is.null(entry)) stop("internal: no result class ", cls[1L], call. = FALSE)
  fields <- if (is.null(entry$on)) entry$fields else {
    own <- entry$on[[cls[2L]]]
    if (is.null(own)) {
      stop(sprintf("internal: a %s is not made on a %s", cls[1L], cls[2L]),
           call. = FALSE)
    }
    c(setdiff(.resultFields(cls[-1L]), .stoppedField), own)
  }
  if ("dorvikSearch" %in% cls) c(fields, .stoppedField) else fields
}

# A result of class `class` from its fields (a named list, in any order).
# A class made on top of another takes the class vector of the result below
# as `on`; a frame class takes its data frame as `frame`. Fails on a field
# the class does not have and on one it needs and is not given.
.newResult <- function(class, fields, on = NULL, frame = NULL) {
  entry <- .resultClasses[[class]]
  cls <- if (!is.null(entry$on)) c(class, on) else c(class, entry$is)
  all <- .resultFields(cls)
  optional <- endsWith(all, "?")
  all <- sub("[?]$", "", all)
  given <- names(fields)
  unknown <- setdiff(given, all)
  missing <- setdiff(all[!optional], given)
  if (length(unknown) || length(missing) || anyDuplicated(given)) {
    stop(sprintf("internal: a %s %s%s%s", class,
                 if (length(unknown)) paste0("has no field ", paste(unknown, collapse = ", ")) else "",
                 if (length(unknown) && length(missing)) "; " else "",
                 if (length(missing)) paste0("needs ", paste(missing, collapse = ", ")) else
                   if (!length(unknown)) "is given a field twice" else ""),
         call. = FALSE)
  }
  fields <- fields[intersect(all, given)]
  if (isTRUE(entry$frame)) {
    return(do.call(structure, c(list(frame, class = c(cls, "data.frame")), fields)))
  }
  structure(fields, class = cls)
}

# x with its field `name` set to value; the field must be one of x's class.
.setField <- function(x, name, value) {
  if (!name %in% sub("[?]$", "", .resultFields(class(x)))) {
    stop(sprintf("internal: a %s has no field %s", class(x)[1L], name), call. = FALSE)
  }
  x[[name]] <- value
  x
}

# Whether a search stopped before it found h (an hSearch() result has then
# only the fields every search for h has; see stoppedSearch()).
.stoppedEarly <- function(x) identical(x$status, "interrupted")
