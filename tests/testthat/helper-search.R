# Shared fixtures for the search tests.

# hSearch() without its progress bar.
quietH <- function(...) hSearch(..., progress = FALSE)


# The value of expr and the messages of every warning it gave, muffled.
withWarnings <- function(expr) {
  warned <- character(0)
  value <- withCallingHandlers(expr, warning = function(w) {
    warned <<- c(warned, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, warnings = warned)
}
