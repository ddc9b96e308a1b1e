# oddsShift(): a shift of a risk profile by odds ratios, for designs on a
# case mix (model-mix.R); named ratios are matched to p0's categories by
# name (model-names.R).

# The odds-ratio shift: category j's odds multiplied by ratio[j], then
# renormalised (p * ratio / sum(p * ratio)), a function of a profile.
oddsShift <- function(ratio) {
  if (!is.numeric(ratio) || length(ratio) < 2L) {
    .refuse("ratio", "be a numeric vector of at least two finite odds ratios > 0",
            ratio)
  }
  bad <- which(is.na(ratio) | !is.finite(ratio) | ratio <= 0)
  if (length(bad)) {
    stop(sprintf(paste0("'ratio' must be a numeric vector of at least two finite ",
                        "odds ratios > 0; entry %d is %s"), bad[1L],
                 format(ratio[bad[1L]])), call. = FALSE)
  }
  # Named ratios are matched to the categories of a named p0 by name
  # (model-names.R); the function itself takes a profile in p0's order.
  ratio <- stats::setNames(as.double(ratio), names(ratio))
  structure(function(p) {
    if (length(p) != length(ratio)) {
      stop(sprintf("oddsShift(): a profile of %d categories for %d odds ratios",
                   length(p), length(ratio)), call. = FALSE)
    }
    s <- p * ratio
    s / sum(s)
  }, ratio = ratio, class = c("dorvikOddsShift", "function"))
}

print.dorvikOddsShift <- function(x, ...) {
  cat("Odds-ratio shift of a profile: category j's odds times",
      paste(format(attr(x, "ratio")), collapse = ", "), "\n")
  invisible(x)
}
