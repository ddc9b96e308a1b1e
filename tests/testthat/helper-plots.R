# What a plot draws where: every title, axis title, legend and axis label
# that a dorvik plot method draws, recorded as it is drawn (by tracing
# graphics' title(), legend() and axis() in the package's namespace), with
# the device inches it spans. Text beyond where it is clipped (the
# plotting region, the figure region for the margins' text, the device)
# hides part of what it says.

# The horizontal extent in device inches of user coordinates u (in the
# units of par("usr"): log10 on a log axis) of the current plot.
.inchesX <- function(u) {
  usr <- par("usr"); plt <- par("plt"); fig <- par("fig")
  frac <- plt[1L] + (plt[2L] - plt[1L]) * (u - usr[1L]) / (usr[2L] - usr[1L])
  (fig[1L] + (fig[2L] - fig[1L]) * frac) * par("din")[1L]
}

# The plot drawn by draw() on a png device of width x height (units, res),
# as list(titles, legends, axes): titles a data frame of text, left and
# right (inches from the device's left edge) and its figure region's;
# legends with left and right, those of the plotting region, the figure
# region and the device, and where the legend is clipped (clip); axes the
# labels of side 1 with whether neighbours overlap (R leaves such labels
# out).
recordPlot <- function(draw, width = 480, height = 480, units = "px", res = 72) {
  ns <- asNamespace("dorvik")
  rec <- new.env()
  rec$titles <- list(); rec$legends <- list(); rec$axes <- list()
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height, units = units, res = res)
  on.exit({ grDevices::dev.off(); unlink(file) }, add = TRUE)
  suppressMessages({
    trace("title", where = ns, print = FALSE, tracer = bquote({
      args <- list(...)
      for (what in c("main", "xlab")) {
        txt <- get(what)
        if (is.null(txt) || !is.character(txt) || !any(nzchar(txt))) next
        cex <- args[[paste0("cex.", if (what == "main") "main" else "lab")]]
        if (is.null(cex)) cex <- par(paste0("cex.", if (what == "main") "main" else "lab"))
        font <- if (what == "main") par("font.main") else par("font.lab")
        w <- max(strwidth(txt, units = "inches", cex = cex, font = font))
        mid <- .(.inchesX)(mean(par("usr")[1:2]))
        # Text in the margins is clipped to the figure region.
        assign("titles", c(get("titles", .(rec)), list(data.frame(
          text = paste(txt, collapse = " "), left = mid - w / 2,
          right = mid + w / 2, figLeft = par("fig")[1L] * par("din")[1L],
          figRight = par("fig")[2L] * par("din")[1L]))), envir = .(rec))
      }
    }))
    # On entry, since legend() with xpd sets an on.exit() of its own that
    # would drop an exit tracer: its box from graphics' own legend() with
    # the same arguments and plot = FALSE.
    trace("legend", where = ns, print = FALSE, tracer = bquote({
      fr <- environment()
      given <- Filter(function(n) !eval(call("missing", as.name(n)), fr),
                      setdiff(names(formals(graphics::legend)), "plot"))
      if (isTRUE(plot)) {
        r <- do.call(graphics::legend, c(mget(given, fr), list(plot = FALSE)))
        u <- par("usr")
        # xpd = NA: clipped to the device; TRUE: to the figure region.
        clip <- if (missing(xpd) || isFALSE(xpd)) "region" else if (is.na(xpd)) "device" else "figure"
        assign("legends", c(get("legends", .(rec)), list(data.frame(
          text = paste(legend, collapse = " | "),
          left = .(.inchesX)(r$rect$left), right = .(.inchesX)(r$rect$left + r$rect$w),
          regionLeft = .(.inchesX)(u[1L]), regionRight = .(.inchesX)(u[2L]),
          figLeft = par("fig")[1L] * par("din")[1L],
          figRight = par("fig")[2L] * par("din")[1L],
          device = par("din")[1L], clip = clip))), envir = .(rec))
      }
    }))
    trace("axis", where = ns, print = FALSE, tracer = bquote({
      drawn <- !identical(list(...)$xaxt, "n") && par("xaxt") != "n"
      if (side == 1 && drawn && !missing(labels) && !missing(at) && !is.logical(labels)) {
        if (length(labels) > 1L && length(labels) == length(at)) {
          args <- list(...)
          cex <- if (is.null(args$cex.axis)) par("cex.axis") else args$cex.axis
          gap <- if (is.null(args$gap.axis)) 1 else args$gap.axis
          o <- order(at)
          x <- .(.inchesX)(if (par("xlog")) log10(at[o]) else at[o])
          w <- strwidth(as.character(labels[o]), units = "inches", cex = cex)
          room <- diff(x) - (w[-1L] + w[-length(w)]) / 2
          mgap <- gap * strwidth("M", units = "inches", cex = cex)
          assign("axes", c(get("axes", .(rec)), list(data.frame(
            labels = paste(labels[o], collapse = " "), log = par("xlog"),
            overlap = any(room < mgap)))), envir = .(rec))
        }
      }
    }))
  })
  on.exit(suppressMessages({
    untrace("title", where = ns); untrace("legend", where = ns)
    untrace("axis", where = ns)
  }), add = TRUE, after = FALSE)
  draw()
  list(titles = do.call(rbind, rec$titles), legends = do.call(rbind, rec$legends),
       axes = do.call(rbind, rec$axes))
}

# The parts of a recorded plot that run off the device, or out of the
# plotting region that clips them, or labels of an axis that R leaves out
# (a character vector describing each; empty when all is shown). A log
# axis thins its decades where they crowd, as R's own do: not counted.
hiddenParts <- function(p, tol = 0.01) {
  out <- character(0)
  rows <- function(d) if (is.null(d)) list() else split(d, seq_len(nrow(d)))
  for (t in rows(p$titles)) {
    if (t$left < t$figLeft - tol || t$right > t$figRight + tol) {
      out <- c(out, sprintf("title '%s' spans %.2f to %.2f in, its figure %.2f to %.2f",
                            t$text, t$left, t$right, t$figLeft, t$figRight))
    }
  }
  for (l in rows(p$legends)) {
    lo <- switch(l$clip, device = 0, figure = l$figLeft, region = l$regionLeft)
    hi <- switch(l$clip, device = l$device, figure = l$figRight, region = l$regionRight)
    if (l$left < lo - tol || l$right > hi + tol) {
      out <- c(out, sprintf("legend '%s' spans %.2f to %.2f in, room %.2f to %.2f",
                            l$text, l$left, l$right, lo, hi))
    }
  }
  for (a in rows(p$axes)) {
    if (a$overlap && !a$log) out <- c(out, sprintf("axis labels '%s' overlap (some left out)", a$labels))
  }
  out
}

# Where a plot's legends and titles stand, recorded as they are drawn (by
# tracing graphics' legend() and title() in the package's namespace) on a
# png device of width x height pixels: for each legend its panel (the
# figure number) and whether its box reaches into the plotting region; for
# each title its kind (main, xlab, ylab), text, panel and size (cex), and
# for a y-axis title whether it is longer than the plotting region is high.
plotParts <- function(draw, width = 480, height = 480) {
  ns <- asNamespace("dorvik")
  rec <- new.env()
  rec$legends <- list(); rec$titles <- list()
  file <- tempfile(fileext = ".png")
  grDevices::png(file, width = width, height = height)
  on.exit({ grDevices::dev.off(); unlink(file) }, add = TRUE)
  panel <- function() sum((par("mfg")[1L] - 1L) * par("mfg")[4L], par("mfg")[2L])
  suppressMessages({
    trace("legend", where = ns, print = FALSE, tracer = bquote({
      fr <- environment()
      given <- Filter(function(n) !eval(call("missing", as.name(n)), fr),
                      setdiff(names(formals(graphics::legend)), "plot"))
      if (isTRUE(plot)) {
        r <- do.call(graphics::legend, c(mget(given, fr), list(plot = FALSE)))$rect
        u <- par("usr")
        assign("legends", c(get("legends", .(rec)), list(data.frame(
          text = paste(legend, collapse = " | "), panel = .(panel)(),
          inside = r$top - r$h < u[4L] - 1e-9 * abs(u[4L]) && r$top > u[3L]))),
          envir = .(rec))
      }
    }))
    trace("title", where = ns, print = FALSE, tracer = bquote({
      args <- list(...)
      for (what in c("main", "xlab", "ylab")) {
        txt <- get(what)
        if (is.null(txt) || !is.character(txt) || !any(nzchar(txt))) next
        key <- if (what == "main") "cex.main" else "cex.lab"
        cex <- if (is.null(args[[key]])) par(key) else args[[key]]
        long <- what == "ylab" &&
          max(strwidth(txt, units = "inches", cex = cex)) > par("pin")[2L] + 0.01
        assign("titles", c(get("titles", .(rec)), list(data.frame(
          kind = what, text = paste(txt, collapse = " "), panel = .(panel)(),
          cex = cex, long = long))), envir = .(rec))
      }
    }))
  })
  on.exit(suppressMessages({
    untrace("legend", where = ns); untrace("title", where = ns)
  }), add = TRUE, after = FALSE)
  draw()
  list(legends = do.call(rbind, rec$legends), titles = do.call(rbind, rec$titles))
}
