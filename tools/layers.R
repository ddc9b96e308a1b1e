# Lists the calls in R/ that run from a lower layer into a higher one.
#
#   Rscript tools/layers.R [dir]      (dir defaults to R/)
#
# A file's layer is read from its name's prefix, lowest first:
#   model-    the foundation: what is designed (p0, p1 and their names, a
#             case mix, a reference), checks, targets, conditions, messages,
#             constants, text helpers
#   sim-      the native side: the entry point's and the engine's calls,
#             run sets serially and on a cluster
#   design-   the design machinery: curves, climb, inversion, resolution,
#             caps, bootstrap
#   front-    the exported functions users call
#   methods-  print, summary, plot, predict, as.data.frame, ... of results
# A function may call functions of its own layer and of lower ones. Each
# top-level function definition is parsed, and every call of a function
# defined in R/ (by name, or passed by name to do.call, lapply, Map, ...)
# is placed. A worker operation, named by a string in the table .workerOps
# (sim layer) and handed by that name to the executor (.tasks(), a
# cluster's rounds), counts as a call of its function wherever a body
# names it; the table's entries must be functions of R/, and no function
# but .workerOp() may find a function by a name (get(), match.fun(), ...).
# Files whose functions call each other round (a cycle of files, in any
# layer) are listed too, each cycle once with the calls inside it.
# Prints one line per upward call and exits non-zero if there is
# any; a file without a known prefix is listed too.

layers <- c("model", "sim", "design", "front", "methods")

args <- commandArgs(trailingOnly = TRUE)
dir <- if (length(args)) args[1L] else "R"
files <- sort(list.files(dir, pattern = "[.][Rr]$", full.names = TRUE))

layerOf <- function(file) {
  prefix <- sub("-.*$", "", basename(file))
  match(prefix, layers)
}

# Every top-level assignment of a function: name -> (file, body); and the
# table of worker operations (.workerOps, a character vector of function
# names), with its file.
defs <- list()
ops <- character()
opsFile <- NA_character_
for (f in files) {
  for (e in as.list(parse(f, keep.source = FALSE))) {
    if (is.call(e) && as.character(e[[1L]]) %in% c("<-", "=") &&
        is.name(e[[2L]]) && is.call(e[[3L]]) &&
        identical(e[[3L]][[1L]], as.name("function"))) {
      defs[[as.character(e[[2L]])]] <- list(file = f, body = e[[3L]])
    }
    if (is.call(e) && as.character(e[[1L]]) %in% c("<-", "=") &&
        identical(e[[2L]], as.name(".workerOps"))) {
      ops <- eval(e[[3L]], baseenv())
      opsFile <- f
    }
  }
}

# The names a function body calls or passes on by name.
callees <- function(expr) {
  out <- character()
  walk <- function(x) {
    if (is.call(x)) {
      if (is.name(x[[1L]])) out <<- c(out, as.character(x[[1L]]))
      rest <- as.list(x)[-1L]
      # x$name and x@name: the name is a field, not a function
      if (identical(x[[1L]], as.name("$")) || identical(x[[1L]], as.name("@"))) {
        rest <- rest[1L]
      }
      for (a in rest) if (!missing(a)) walk(a)
      if (!is.name(x[[1L]])) walk(x[[1L]])
    } else if (is.name(x)) {
      out <<- c(out, as.character(x))
    } else if (is.pairlist(x)) {
      for (a in as.list(x)) if (!missing(a)) walk(a)
    }
  }
  walk(expr)
  # a name the function assigns itself, or takes as an argument, is its own
  out <- setdiff(unique(out), c(locals(expr), names(expr[[2L]])))
  # a worker operation named by a string (to the executor) is a call of it
  c(out, intersect(strings(expr), ops))
}

# The string constants of a body.
strings <- function(expr) {
  out <- character()
  walk <- function(x) {
    if (is.character(x)) out <<- c(out, x)
    else if (is.call(x) || is.pairlist(x)) for (a in as.list(x)) if (!missing(a)) walk(a)
  }
  walk(expr)
  unique(out)
}

# The names a body assigns to (x <- ..., x = ..., for (x in ...)).
locals <- function(expr) {
  out <- character()
  walk <- function(x) {
    if (is.call(x)) {
      head <- x[[1L]]
      if ((identical(head, as.name("<-")) || identical(head, as.name("=")) ||
           identical(head, as.name("for"))) && is.name(x[[2L]])) {
        out <<- c(out, as.character(x[[2L]]))
      }
      for (a in as.list(x)) if (!missing(a)) walk(a)
    }
  }
  walk(expr)
  out
}

problems <- character()
# The worker operations: each a function of R/; the table in the sim layer;
# and a name is looked up by get() only there (.workerOp()), no function
# found by a name computed at run time elsewhere.
if (length(ops)) {
  if (!identical(layers[layerOf(opsFile)], "sim")) {
    problems <- c(problems, sprintf("%s: the table of worker operations is not in the sim layer",
                                    basename(opsFile)))
  }
  for (op in setdiff(ops, names(defs))) {
    problems <- c(problems, sprintf("%s: worker operation %s is not a function of R/",
                                    basename(opsFile), op))
  }
}
# A lookup by name of a function of this package: get()/get0()/mget() of
# a name not written out, in no environment or in a namespace;
# match.fun() of a string; getFromNamespace() of this package.
lookupsIn <- function(expr) {
  out <- character()
  nsCall <- function(x) is.call(x) && is.name(x[[1L]]) &&
    as.character(x[[1L]]) %in% c("asNamespace", "getNamespace", "topenv", "environment")
  walk <- function(x) {
    if (is.call(x)) {
      head <- if (is.name(x[[1L]])) as.character(x[[1L]]) else ""
      args <- as.list(x)[-1L]
      if (head %in% c("get", "get0", "mget") && length(args) &&
          !is.character(args[[1L]])) {
        env <- if (!is.null(args$envir)) args$envir else if (length(args) >= 2L &&
          (is.null(names(args)) || names(args)[2L] == "")) args[[2L]]
        if (is.null(env) || nsCall(env)) out <<- c(out, head)
      }
      if (head == "match.fun" && length(args) && is.character(args[[1L]])) out <<- c(out, head)
      if (head %in% c("getFromNamespace", "getExportedValue") &&
          (length(args) < 2L || identical(args[[2L]], "dorvik"))) out <<- c(out, head)
      for (a in as.list(x)) if (!missing(a)) walk(a)
    }
  }
  walk(expr)
  unique(out)
}
for (name in setdiff(names(defs), ".workerOp")) {
  used <- lookupsIn(defs[[name]]$body)
  if (length(used)) {
    problems <- c(problems, sprintf("%s (%s) finds a function by name with %s",
      name, basename(defs[[name]]$file), paste(used, collapse = ", ")))
  }
}
unknown <- files[is.na(vapply(files, layerOf, 1L))]
for (f in unknown) {
  problems <- c(problems, sprintf("%s: no layer prefix (%s)", basename(f),
                                  paste0(layers, "-", collapse = ", ")))
}
for (name in names(defs)) {
  from <- defs[[name]]
  lf <- layerOf(from$file)
  if (is.na(lf)) next
  for (callee in intersect(callees(from$body), names(defs))) {
    to <- defs[[callee]]
    lt <- layerOf(to$file)
    if (!is.na(lt) && lt > lf) {
      problems <- c(problems, sprintf(
        "%s (%s, %s) calls %s (%s, %s)", name, basename(from$file), layers[lf],
        callee, basename(to$file), layers[lt]))
    }
  }
}

# Cycles of files: files whose functions call each other round, directly or
# through others (of any layer). Each cycle is listed once, with the calls
# that close it.
fileNames <- basename(files)
reach <- matrix(FALSE, length(files), length(files), dimnames = list(fileNames, fileNames))
edges <- character()
for (name in names(defs)) {
  a <- basename(defs[[name]]$file)
  for (callee in intersect(callees(defs[[name]]$body), names(defs))) {
    b <- basename(defs[[callee]]$file)
    if (a != b) {
      reach[a, b] <- TRUE
      edges <- c(edges, sprintf("%s %s -> %s %s", a, name, b, callee))
    }
  }
}
repeat {
  more <- reach | (reach %*% reach > 0)
  if (identical(more, reach)) break
  reach <- more
}
both <- reach & t(reach)
seen <- character()
for (f in fileNames) {
  if (f %in% seen || !any(both[f, ])) next
  cycle <- sort(unique(c(f, fileNames[both[f, ]])))
  seen <- c(seen, cycle)
  inside <- vapply(strsplit(edges, " "), function(e) e[1L] %in% cycle && e[4L] %in% cycle, TRUE)
  problems <- c(problems, sprintf("files in a cycle: %s (%s)", paste(cycle, collapse = ", "),
                                  paste(unique(edges[inside]), collapse = "; ")))
}

counts <- table(factor(layers[vapply(files, layerOf, 1L)], levels = layers))
cat(sprintf("%d files, %d functions: %s\n", length(files), length(defs),
            paste(sprintf("%s %d", names(counts), counts), collapse = ", ")))
if (length(problems)) {
  writeLines(sort(problems))
  quit(status = 1L)
}
cat("no call runs from a lower layer into a higher one, and no files call each other round\n")
