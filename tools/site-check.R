# Checks the website that make site built (make site-check; CI runs it): the
# pages in a headless Chromium, served from this machine's loopback address.
# Fails on a missing page (the home page, the reference index and one page
# per help page, the articles' index and one per vignette, the change log),
# a broken internal link (to a file of the site that is not there, or to an
# anchor that the page does not have), an example that errors, or an image
# that does not load in the browser. Takes screenshots of the home page, a
# reference page with a plot and an article into the output folder.
#   R_LIBS=.lib Rscript tools/site-check.R [site] [output]
# Chromium is found on PATH (chromium, chromium-browser, google-chrome) or
# given by the environment variable CHROMIUM.
args <- commandArgs(trailingOnly = TRUE)
site <- normalizePath(if (length(args) >= 1L) args[1L] else ".site", mustWork = TRUE)
out <- if (length(args) >= 2L) args[2L] else ".site-check"
dir.create(out, showWarnings = FALSE, recursive = TRUE)
out <- normalizePath(out)
for (p in c("xml2", "httpuv")) {
  if (!requireNamespace(p, quietly = TRUE)) {
    stop(p, " is not installed (make site installs it)", call. = FALSE)
  }
}
problems <- character()
problem <- function(...) problems <<- c(problems, paste0(...))

# The pages there must be.
topics <- sub("\\.Rd$", "", list.files("man", pattern = "\\.Rd$"))
vignettes <- sub("\\.Rmd$", "", list.files("vignettes", pattern = "\\.Rmd$"))
expected <- c("index.html", "reference/index.html", "articles/index.html",
              "news/index.html", file.path("reference", paste0(topics, ".html")),
              file.path("articles", paste0(vignettes, ".html")))
for (p in expected[!file.exists(file.path(site, expected))]) problem("missing page: ", p)

# Every page's internal links and images, read from its HTML.
pages <- list.files(site, pattern = "\\.html$", recursive = TRUE)
docs <- lapply(file.path(site, pages), xml2::read_html)
names(docs) <- pages
ids <- lapply(docs, function(d) xml2::xml_attr(xml2::xml_find_all(d, "//*[@id]"), "id"))
internal <- function(u) {
  !is.na(u) & nzchar(u) & !grepl("^([a-zA-Z][a-zA-Z0-9+.-]*:|//)", u)
}
resolve <- function(page, u) {
  path <- sub("[?#].*$", "", u)
  if (!nzchar(path)) return(page)
  target <- if (startsWith(path, "/")) sub("^/", "", path) else file.path(dirname(page), path)
  parts <- strsplit(target, "/", fixed = TRUE)[[1L]]
  kept <- character()
  for (x in parts) {
    if (x == "." || !nzchar(x)) next
    if (x == "..") kept <- head(kept, -1L) else kept <- c(kept, x)
  }
  paste(kept, collapse = "/")
}
for (page in pages) {
  d <- docs[[page]]
  refs <- c(xml2::xml_attr(xml2::xml_find_all(d, "//a[@href]"), "href"),
            xml2::xml_attr(xml2::xml_find_all(d, "//img"), "src"),
            xml2::xml_attr(xml2::xml_find_all(d, "//link[@href]"), "href"),
            xml2::xml_attr(xml2::xml_find_all(d, "//script[@src]"), "src"))
  # A file:// address works only on the machine that built the site.
  for (u in unique(refs[!is.na(refs) & startsWith(tolower(refs), "file:")])) {
    problem(page, ": a link to a file of the machine that built the site: ", u)
  }
  for (u in unique(refs[internal(refs) | (!is.na(refs) & !nzchar(refs))])) {
    if (!nzchar(u)) { problem(page, ": an empty link or image source"); next }
    target <- resolve(page, u)
    file <- file.path(site, target)
    if (dir.exists(file)) { target <- file.path(target, "index.html"); file <- file.path(site, target) }
    if (!file.exists(file)) { problem(page, ": broken link ", u); next }
    frag <- if (grepl("#", u, fixed = TRUE)) sub("^[^#]*#", "", u) else ""
    if (nzchar(frag) && target %in% names(ids) &&
        !(utils::URLdecode(frag) %in% ids[[target]])) {
      problem(page, ": link ", u, " to an anchor that ", target, " does not have")
    }
  }
}

# Examples that error (pkgdown shows their output with the class r-err);
# warnings are listed, not failed on.
for (page in grep("^reference/", pages, value = TRUE)) {
  d <- docs[[page]]
  err <- xml2::xml_text(xml2::xml_find_all(d, "//span[contains(concat(' ', @class, ' '), ' r-err ')]"))
  for (e in err) problem(page, ": an example errors: ", trimws(e))
  wrn <- xml2::xml_text(xml2::xml_find_all(d, "//span[contains(concat(' ', @class, ' '), ' r-wrn ')]"))
  for (w in wrn) message("site-check: ", page, ": an example warns: ", substr(trimws(w), 1L, 160L))
}

# The pages the screenshots show: the home page, a reference page whose
# examples draw a plot, and an article with figures.
plotted <- function(page) {
  page %in% pages && length(xml2::xml_find_all(docs[[page]], "//main//img[not(contains(@class, 'logo'))]")) > 0L
}
refShot <- Find(plotted, c("reference/arlProfile.html", grep("^reference/", pages, value = TRUE)))
artShot <- Find(plotted, c("articles/catCusum.html", grep("^articles/", pages, value = TRUE)))
if (is.null(refShot)) problem("no reference page shows a plot")
if (is.null(artShot)) problem("no article shows a figure")

# Chromium, served over loopback (the pages' scripts and search read files
# by URL, as on a web server).
browser <- Sys.getenv("CHROMIUM")
if (!nzchar(browser)) {
  found <- Sys.which(c("chromium", "chromium-browser", "google-chrome"))
  browser <- found[nzchar(found)][1L]
}
if (is.na(browser) || !nzchar(browser)) {
  stop("site-check: Chromium is not on PATH (Debian: apt-get install chromium), ",
       "or name it in CHROMIUM", call. = FALSE)
}
checkDir <- tempfile("site-check-")
dir.create(checkDir)
port <- httpuv::randomPort(host = "127.0.0.1")
server <- httpuv::startServer("127.0.0.1", port, list(
  call = function(req) list(status = 404L, headers = list("Content-Type" = "text/plain"), body = "not found"),
  staticPaths = list("/" = httpuv::staticPath(site, indexhtml = TRUE),
                     "/__check" = httpuv::staticPath(checkDir, indexhtml = FALSE))))
on.exit(httpuv::stopServer(server), add = TRUE)
base <- sprintf("http://127.0.0.1:%d/", port)

profile <- tempfile("chromium-profile-")
flags <- c("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update",
           "--disable-sync", paste0("--user-data-dir=", profile),
           # Only the site's own server is asked: addresses elsewhere (the
           # CDNs a pkgdown page loads its scripts and fonts from) fail at
           # once instead of waiting on a closed network.
           "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1")
# Chromium will not start as root without its sandbox turned off.
if (.Platform$OS.type == "unix" && identical(system2("id", "-u", stdout = TRUE), "0")) {
  flags <- c(flags, "--no-sandbox")
}
chromium <- function(...) {
  # httpuv answers from its own thread while this one waits for Chromium.
  suppressWarnings(system2(browser, shQuote(c(flags, ...)), stdout = TRUE, stderr = FALSE))
}

# Every page in an iframe of a page of the same origin, which then reads
# each image's state once the page has loaded: an image counts as loaded
# when the browser has decoded it (naturalWidth > 0).
urls <- paste0(base, pages)
writeLines(c("<!DOCTYPE html><html><body><pre id='result'>running</pre><script>",
             sprintf("const pages = [%s];", paste0('"', urls, '"', collapse = ",")),
             "const bad = []; let seen = 0;",
             "function next(i) {",
             "  if (i >= pages.length) {",
             "    document.getElementById('result').textContent = 'done ' + seen + '\\n' + bad.join('\\n');",
             "    return; }",
             "  const f = document.createElement('iframe');",
             "  f.width = 1280; f.height = 800;",
             "  f.onload = () => setTimeout(() => {",
             "    const doc = f.contentDocument;",
             "    if (!doc || !doc.body) { bad.push('page not loaded: ' + pages[i]); }",
             "    else { seen++;",
             "      for (const img of doc.images) {",
             "        if (!(img.complete && img.naturalWidth > 0))",
             "          bad.push('image not loaded: ' + pages[i] + ': ' + img.getAttribute('src'));",
             "      } }",
             "    f.remove(); next(i + 1); }, 200);",
             "  f.src = pages[i]; document.body.appendChild(f);",
             "}",
             "next(0);",
             "</script></body></html>"),
           file.path(checkDir, "check.html"))
dom <- chromium("--virtual-time-budget=120000", "--dump-dom", paste0(base, "__check/check.html"))
result <- xml2::xml_text(xml2::xml_find_first(xml2::read_html(paste(dom, collapse = "\n")), "//pre[@id='result']"))
lines <- strsplit(result, "\n", fixed = TRUE)[[1L]]
if (!length(lines) || !startsWith(lines[1L], "done")) {
  problem("the browser did not finish reading the pages (it shows: ", substr(result, 1L, 200L), ")")
} else {
  seen <- as.integer(sub("^done ", "", lines[1L]))
  message(sprintf("site-check: the browser read %d of %d pages", seen, length(pages)))
  for (l in lines[-1L][nzchar(lines[-1L])]) problem(sub(base, "", l, fixed = TRUE))
}

# The screenshots.
shots <- c(home = "index.html", reference = refShot, article = artShot)
for (n in names(shots)) {
  file <- file.path(out, paste0("site-", n, ".png"))
  unlink(file)
  # Time for the page's scripts (MathJax) to finish; the reference page and
  # the article are taken down to their first plot.
  chromium(switch(n, reference = "--window-size=1280,3600", article = "--window-size=1280,4400",
                  "--window-size=1280,1600"),
           "--hide-scrollbars", "--virtual-time-budget=20000",
           paste0("--screenshot=", file), paste0(base, shots[[n]]))
  if (!file.exists(file) || file.size(file) < 10000) {
    problem("no screenshot of ", shots[[n]])
  } else {
    message("site-check: screenshot of ", shots[[n]], ": ", file)
  }
}
unlink(c(profile, checkDir), recursive = TRUE)

if (length(problems)) {
  cat(paste0("site-check: ", problems, "\n"), sep = "")
  cat(sprintf("site-check: %d problem(s) in %d pages\n", length(problems), length(pages)))
  quit(status = 1)
}
cat(sprintf("site-check: %d pages, every link and image there, no example errors\n", length(pages)))
