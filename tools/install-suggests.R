# Installs what the vignette and the tests need and R does not ship
# (knitr and markdown, testthat, with their dependencies) into the project
# library given as the first argument, from R's configured
# repositories (the first mirror when none is chosen). Packages already
# on the library path are left alone. Further arguments name the packages;
# without them, all three.
#   Rscript tools/install-suggests.R .lib [package ...]
args <- commandArgs(trailingOnly = TRUE)
lib <- if (length(args)) args[1L] else ".lib"
wanted <- if (length(args) > 1L) args[-1L] else c("knitr", "markdown", "testthat")
dir.create(lib, recursive = TRUE, showWarnings = FALSE)
.libPaths(c(lib, .libPaths()))

have <- function(p) nzchar(system.file(package = p, lib.loc = .libPaths()))
missing <- wanted[!vapply(wanted, have, logical(1))]
if (length(missing)) {
  repos <- getOption("repos")
  if (is.null(repos) || !length(repos) || any(repos == "@CRAN@")) {
    utils::chooseCRANmirror(graphics = FALSE, ind = 1L)
  }
  # fs (under testthat) links the system's libuv, which a machine with
  # only R and a compiler lacks; its bundled copy needs nothing more.
  if (!nzchar(Sys.getenv("USE_BUNDLED_LIBUV"))) Sys.setenv(USE_BUNDLED_LIBUV = "1")
  message("installing into ", lib, ": ", paste(missing, collapse = ", "),
          if (length(missing) == 1L) " (with its dependencies)" else " (with their dependencies)")
  utils::install.packages(missing, lib = lib, quiet = TRUE,
                          Ncpus = max(1L, parallel::detectCores() %/% 2L))
  still <- missing[!vapply(missing, have, logical(1))]
  if (length(still)) {
    stop("could not install: ", paste(still, collapse = ", "), call. = FALSE)
  }
}
