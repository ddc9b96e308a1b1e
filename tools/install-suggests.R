# Installs the suggested packages that building the vignette needs (knitr
# and the markdown renderer, which works without pandoc) into the project
# library given as the first argument, from R's configured repositories.
# Does nothing for a package that is already installed there or elsewhere
# on the library path.
#   Rscript tools/install-suggests.R .lib
args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args)) args[1L] else ".lib"
dir.create(lib, recursive = TRUE, showWarnings = FALSE)
.libPaths(c(lib, .libPaths()))

wanted <- c("knitr", "markdown")
missing <- wanted[!vapply(wanted, requireNamespace, logical(1), quietly = TRUE)]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || any(repos == "@CRAN@")) {
    utils::chooseCRANmirror(graphics = FALSE, ind = 1L)
  }
  message("installing into ", lib, ": ", paste(missing, collapse = ", "))
  utils::install.packages(missing, lib = lib, quiet = TRUE)
  still <- missing[!vapply(missing, requireNamespace, logical(1), quietly = TRUE)]
  if (length(still)) {
    stop("could not install: ", paste(still, collapse = ", "), call. = FALSE)
  }
}
