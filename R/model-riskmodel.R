# An estimated risk model for the design of a risk-adjusted chart: the
# reference cases it is fitted to, the rule that fits it, the rule that
# predicts the cases' risk profiles from a fit, and the cases the chart will
# see (a row per case, optionally weighted: their case mix). The design
# (design-riskmodel.R) refits the model on resampled reference cases.

riskModel <- function(data, fit, predict, cases = data, weights = NULL) {
  if (!is.data.frame(data) || nrow(data) < 2L) {
    .refuse("data", "be a data frame of at least two reference cases", data)
  }
  if (!is.function(fit)) {
    .refuse("fit", "be a function of a data frame of reference cases that returns a fitted model", fit)
  }
  if (!is.function(predict)) {
    .refuse("predict", paste0("be a function of a fit and a data frame of cases ",
                              "that returns their risk profiles, a row per case"), predict)
  }
  if (!is.data.frame(cases) || nrow(cases) < 1L) {
    .refuse("cases", "be a data frame of at least one case the chart will see", cases)
  }
  if (!is.null(weights)) {
    if (!is.numeric(weights) || length(weights) != nrow(cases) || anyNA(weights) ||
        !all(is.finite(weights)) || any(weights < 0) || sum(weights) <= 0) {
      .refuse("weights", sprintf(paste0(
        "be %d finite weights >= 0 (one per row of 'cases'), not all 0"),
        nrow(cases)), weights)
    }
    weights <- as.double(weights)
  }
  .newResult("dorvikRiskModel", list(data = data, fit = fit, predict = predict, cases = cases,
                 weights = weights))
}

print.dorvikRiskModel <- function(x, ...) {
  cat(sprintf(paste0("Risk model: fitted to %d reference cases, profiles of %d ",
                     "cases%s\n"), nrow(x$data), nrow(x$cases),
              if (is.null(x$weights)) "" else " (weighted)"))
  invisible(x)
}

# What the model gives the chart: its fit to the reference cases (fit()
# called once) and the risk profiles it predicts for the chart's cases,
# their case mix's mean profile (by the cases' weights) and each
# category's range over the cases.
summary.dorvikRiskModel <- function(object, ...) {
  P <- .riskFit(object)
  w <- if (is.null(object$weights)) rep(1, nrow(P)) else object$weights
  .newResult("summary.dorvikRiskModel", list(m = nrow(object$data), cases = nrow(object$cases),
                 weighted = !is.null(object$weights), distinct = nrow(unique(P)),
                 profiles = rbind(mean = colSums(P * (w / sum(w))),
                                  min = apply(P, 2L, min), max = apply(P, 2L, max))))
}

print.summary.dorvikRiskModel <- function(x, digits = 4L, ...) {
  cat(sprintf(paste0("Risk model: fitted to %d reference cases, profiles of %d ",
                     "cases (%s%d distinct)\n"), x$m, x$cases,
              if (x$weighted) "weighted, " else "", x$distinct))
  cat(sprintf("The fit's risk profiles of the chart's cases: their %smean and range\n",
              if (x$weighted) "weighted " else ""))
  print(signif(x$profiles, digits))
  invisible(x)
}

# The user's fit or predict called for `what`: an error in it is raised
# again saying which call and where (the bootstrap's refit), not caught.
.riskCall <- function(expr, fun, what) {
  withCallingHandlers(expr, error = function(e) {
    stop(sprintf("'%s' failed in %s: %s", fun, what, conditionMessage(e)),
         call. = FALSE)
  })
}

# The fit to all reference cases and its profiles of the chart's cases, an
# error in the user's code saying it happened there.
.riskFit <- function(model) {
  what <- "the fit to all reference cases"
  .riskProfiles(model, .riskCall(model$fit(model$data), "fit", what), what)
}

# The profiles the model predicts from `fitted` for its cases: an M x d
# matrix of probabilities (a vector is taken for a single case), checked.
# what names the fit in messages.
.riskProfiles <- function(model, fitted, what = "the fit to the reference cases",
                          predicted = NULL) {
  P <- if (is.null(predicted)) .riskCall(model$predict(fitted, model$cases), "predict", what) else predicted
  M <- nrow(model$cases)
  if (is.data.frame(P)) P <- as.matrix(P)
  if (is.numeric(P) && is.null(dim(P)) && M == 1L) P <- matrix(P, 1L, dimnames = list(NULL, names(P)))
  if (!is.numeric(P) || !is.matrix(P) || nrow(P) != M || ncol(P) < 2L) {
    stop(sprintf(paste0(
      "'predict' must return a matrix of risk profiles, a row for each of the ",
      "%d cases and a column per category (at least two); for %s it returned %s"),
      M, what, .describe(P)), call. = FALSE)
  }
  storage.mode(P) <- "double"
  if (anyNA(P) || any(!is.finite(P)) || any(P < 0) ||
      any(abs(rowSums(P) - 1) > 1e-8)) {
    stop(sprintf(paste0(
      "'predict' must return probabilities >= 0 that sum to 1 in every row; ",
      "for %s they do not (row %d)"), what,
      which(!is.finite(rowSums(P)) | abs(rowSums(P) - 1) > 1e-8 |
              apply(P < 0, 1L, any) %in% TRUE)[1L]), call. = FALSE)
  }
  P
}

