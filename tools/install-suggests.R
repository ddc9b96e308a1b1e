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

# A package counts as there when it loads, in a fresh R on this library
# path: one installed beside a newer dependency that another install put
# into the project library (say a system knitr with a newer xfun) may not,
# and is then installed into the project library too, with matching
# dependencies.
loads <- function(pkgs) {
  code <- sprintf("for (p in c(%s)) cat(p, requireNamespace(p, quietly = TRUE), '\\n')",
                  paste0('"', pkgs, '"', collapse = ", "))
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)),
                 stdout = TRUE, stderr = FALSE,
                 env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  ok <- vapply(strsplit(trimws(out), " "), function(f) length(f) == 2L && f[2L] == "TRUE",
               logical(1))
  pkgs %in% vapply(strsplit(trimws(out), " "), `[`, "", 1L)[ok]
}

missing <- wanted[!loads(wanted)]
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
  still <- missing[!loads(missing)]
  if (length(still)) {
    stop("could not install: ", paste(still, collapse = ", "), call. = FALSE)
  }
}
