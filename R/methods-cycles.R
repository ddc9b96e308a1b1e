# What the print and summary methods say of the estimator a result used
# (its field method, see design-cycles.R): whole runs, or the renewal
# cycles with their ladder and replicates. "" for a result without one.
.methodWords <- function(x) {
  m <- x$method
  if (is.null(m)) return("")
  if (identical(m, "runs")) return("Estimator: whole runs (method = \"runs\")")
  cy <- if (!is.null(x$cycles)) x$cycles else x$curve$cycles
  sprintf(paste0("Estimator: renewal cycles (method = \"cycles\"): %d replicates of %d ",
                 "cycles, %s of splitting; no run capped"),
          cy$replicates, cy$N, .count(length(cy$levels), "level"))
}

.methodLine <- function(x) {
  w <- .methodWords(x)
  if (nzchar(w)) .writeNote(w)
}
