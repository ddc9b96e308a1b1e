# Builds the package's website with pkgdown into .site/ (make site): the
# README as the home page, the help pages as the reference, grouped by task
# as _pkgdown.yml says, the vignettes as articles, NEWS.md as the change log.
# The examples run on the package installed in the project library (make
# install), not on a copy of the sources.
#   R_LIBS=.lib Rscript tools/site.R [destination]
args <- commandArgs(trailingOnly = TRUE)
if (!requireNamespace("pkgdown", quietly = TRUE)) {
  stop("pkgdown is not installed: make site installs it into .lib/ ",
       "(tools/install-suggests.R), or on Debian: apt-get install r-cran-pkgdown",
       call. = FALSE)
}
if (!nzchar(system.file(package = "dorvik"))) {
  stop("dorvik is not installed on the library path: run make install first",
       call. = FALSE)
}
# pkgdown renders the README and the articles through rmarkdown, which needs
# pandoc.
if (!rmarkdown::pandoc_available()) {
  stop("pandoc is not installed (Debian: apt-get install pandoc)", call. = FALSE)
}

# The site is built offline: pkgdown would otherwise look the package up on
# package repositories for a link in the home page's sidebar.
options(pkgdown.internet = FALSE)

override <- list()
if (length(args)) override$destination <- normalizePath(args[1L], mustWork = FALSE)

# A help page that _pkgdown.yml does not place would stop pkgdown; it is
# put into a last group instead, and named here, so that a new page shows
# on the site at once and is grouped later.
pkg <- pkgdown::as_pkgdown(".")
ref <- pkg$meta$reference
listed <- unlist(lapply(ref, `[[`, "contents"))
topics <- pkg$topics
unlisted <- topics$name[!topics$internal &
                          !vapply(topics$alias, function(a) any(a %in% listed), logical(1)) &
                          !(topics$name %in% listed)]
if (length(unlisted)) {
  message("site: help pages not grouped in _pkgdown.yml, shown under 'Other topics': ",
          paste(unlisted, collapse = ", "))
  override$reference <- c(ref, list(list(title = "Other topics",
                                          contents = as.list(unlisted))))
}

pkgdown::build_site(".", devel = FALSE, new_process = FALSE, install = FALSE,
                    preview = FALSE, override = override)

# pkgdown's template draws the logo as an image even where the package has
# none, with an empty address, which a browser shows as a broken image:
# taken out.
dest <- if (!is.null(override$destination)) override$destination else file.path(getwd(), if (is.null(pkg$meta$destination)) "docs" else pkg$meta$destination)
pages <- list.files(dest, pattern = "\\.html$", recursive = TRUE)
for (p in pages) {
  f <- file.path(dest, p)
  html <- readLines(f, warn = FALSE)
  fixed <- gsub('<img src="" class="logo" alt="">', "", html, fixed = TRUE)
  if (!identical(fixed, html)) writeLines(fixed, f)
}

# Debian's pkgdown points the pages at its own MathJax by a file:// address,
# which no browser reading the site from a web server can load (and whose
# integrity hash is the CDN copy's). Where that copy is on this machine it
# goes into the site, and the pages load it from there.
local <- "file:///usr/share/javascript/mathjax/MathJax.js"
uses <- vapply(file.path(dest, pages), function(f) any(grepl(local, readLines(f, warn = FALSE), fixed = TRUE)),
               logical(1))
if (any(uses)) {
  mj <- "/usr/share/javascript/mathjax"
  if (!dir.exists(mj)) stop("site: the pages name ", local, ", which is not there", call. = FALSE)
  dir.create(file.path(dest, "mathjax"), showWarnings = FALSE)
  parts <- setdiff(list.files(mj), c("unpacked", "test"))
  file.copy(file.path(mj, parts), file.path(dest, "mathjax"), recursive = TRUE)
  for (p in pages[uses]) {
    f <- file.path(dest, p)
    up <- strrep("../", lengths(regmatches(p, gregexpr("/", p, fixed = TRUE))))
    html <- paste(readLines(f, warn = FALSE), collapse = "\n")
    html <- sub(paste0('<script src="', local, '"[^>]*></script>',
                       '(<script src="[^"]*/config/TeX-AMS-MML_HTMLorMML\\.js"[^>]*></script>)?'),
                sprintf('<script src="%smathjax/MathJax.js?config=TeX-AMS-MML_HTMLorMML"></script>', up),
                html)
    writeLines(html, f)
  }
  message("site: MathJax from ", mj, " copied into the site for ", sum(uses), " pages")
}
