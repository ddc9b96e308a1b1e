# Shared fixtures for the search tests.

# hSearch() without its progress bar.
quietH <- function(...) hSearch(..., progress = FALSE)

