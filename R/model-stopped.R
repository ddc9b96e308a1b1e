# Searches stopped half-way. An interrupt (Ctrl-C) or an error such as a
# time limit is never caught to carry on: it ends the whole evaluation, as
# everywhere in R. On its way out a calling handler keeps the search's
# partial result, which stoppedSearch() returns afterwards, and says so.
# Its help page is man/stoppedSearch.Rd (written by hand; keep in step).

.stopped <- new.env(parent = emptyenv())

stoppedSearch <- function() {
  if (exists("result", envir = .stopped, inherits = FALSE)) .stopped$result
}

# Evaluates expr; if an interrupt or an error other than the search's own
# answer (an unreachable target, no usable allowance) leaves it, partial()
# builds the partial result, which is kept for stoppedSearch(), and a
# message says what was kept. The condition then goes on unchanged.
.keepStopped <- function(expr, partial, what) {
  keep <- function(cond) {
    if (inherits(cond, c("dorvikUnreachable", "dorvikNoAllowance"))) {
      return(invisible())
    }
    result <- partial()
    if (is.null(result)) return(invisible())
    cause <- if (inherits(cond, "interrupt")) "interrupted" else
      sprintf("stopped by an error (%s)", conditionMessage(cond))
    result <- .setField(result, "stoppedBy", cause)
    assign("result", result, envir = .stopped)
    message(sprintf("%s() %s: %s; stoppedSearch() returns it", what, cause,
                    result$kept))
  }
  withCallingHandlers(expr, interrupt = keep, error = keep)
}
