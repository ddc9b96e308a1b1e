# What the print and summary methods say of the estimator a result used
# (its field method, see design-cycles.R): whole runs, or the renewal
# cycles with their ladder and replicates. "" for a result without one.
.methodWords <- function(x) {
  m <- x$method
  if (is.null(m)) return("")
  if (identical(m, "runs")) return("Estimator: whole runs (method = \"runs\")")
  cy <- if (!is.null(x$cycles)) x$cycles else x$curve$cycles
  sprintf(paste0("Estimator: renewal cycles (method = \"cycles\"): %d replicates of %s ",
                 "cycles, %s; no run capped"),
          cy$replicates, format(if (is.null(cy$N0)) cy$N else cy$N0, big.mark = ","),
          if (length(cy$levels)) paste(.count(length(cy$levels), "level"), "of splitting")
          else "no splitting (plain cycles: cheaper here)")
}

.methodLine <- function(x) {
  w <- .methodWords(x)
  if (nzchar(w)) .writeNote(w)
}
