# plot() for catCusum() results; documented in man/print.dorvikCusum.Rd.

# The indices of a long path thinned to the lowest and highest point of each
# of `bins` stretches, in time order: drawn as a line it looks the same at
# screen resolution, and a dense zigzag of 10^6 points is slow to draw.
.thinPath <- function(y, bins = 2000L) {
  n <- length(y)
  if (n <= 4L * bins) return(seq_len(n))
  b <- floor((seq_len(n) - 1) * (bins / n))
  ord <- order(b, y)
  bo <- b[ord]
  sort(unique(c(1L, ord[!duplicated(bo)], ord[!duplicated(bo, fromLast = TRUE)], n)))
}

.maxRestartLines <- 500L

# The top of the statistic's axis: all of it, unless a few values tower
# over the rest (a rare category seen at once, say) and would flatten the
# path and the limit; then twice the larger of h and the 90th percentile of
# the positive values, the taller values drawn clipped at the top.
.statisticTop <- function(y, h) {
  top <- max(c(h, y), na.rm = TRUE)
  pos <- y[!is.na(y) & y > 0]
  ref <- max(h, if (length(pos)) stats::quantile(pos, 0.9, names = FALSE) else 0)
  if (ref > 0 && top > 4 * ref) 2 * ref else top
}

# Colours for d categories. Up to 8 a qualitative palette; beyond that,
# hues around the circle taken in an order that puts each category's
# neighbour half a circle away, and light and dark in turn, so that
# neighbouring bars differ in both hue and lightness.
.categoryColours <- function(d) {
  if (d <= 8L) return(grDevices::hcl.colors(d, "Dark 3"))
  m <- ceiling(d / 2)
  hue <- seq(15, 375, length.out = d + 1L)[seq_len(d)]
  turn <- as.vector(rbind(seq_len(m), m + seq_len(m)))
  turn <- turn[turn <= d]
  grDevices::hcl(h = hue[turn], c = 65, l = rep(c(42, 72), length.out = d))
}

# An axis in plain numbers: from 10^5 on, where R would write 2e+05, with
# thousands marked; below, R's own labels (years stay 1990).
.plainLabels <- function(at) {
  if (max(abs(at)) < 1e5) return(TRUE)
  trimws(formatC(at, format = "fg", big.mark = ",", digits = 15))
}
.plainAxis <- function(side = 1) {
  at <- graphics::axTicks(side)
  axis(side, at = at, labels = .plainLabels(at))
}

# The largest text size, up to cex and down to `least`, at which text of
# width `width` inches (at cex) fits in `room` inches: panels side by side
# on a small device leave a long title or legend too little room, and R
# clips what does not fit.
.fitCex <- function(width, room, cex, least = 0.6 * cex) {
  if (!(width > room)) return(cex)
  max(least, cex * room / width)
}

# Titles (main, xlab) that fit their figure region: each centred on the
# plotting region as R sets it, at a size shrunk where the text would reach
# past the figure's edge (where R clips the margins' text).
.fitTitle <- function(main = NULL, xlab = NULL, line = NA, cex.main = par("cex.main"),
                      cex.lab = par("cex.lab")) {
  din <- par("din")[1L]; fig <- par("fig"); plt <- par("plt")
  mid <- (fig[1L] + (fig[2L] - fig[1L]) * (plt[1L] + plt[2L]) / 2) * din
  room <- 2 * min(mid - fig[1L] * din, fig[2L] * din - mid) - 0.1
  wide <- function(txt, cex, font) {
    max(strwidth(txt, units = "inches", cex = cex, font = font))
  }
  if (!is.null(main) && length(main) && any(nzchar(main))) {
    cex <- .fitCex(wide(main, cex.main, par("font.main")), room, cex.main)
    title(main = main, line = line, cex.main = cex)
  }
  if (!is.null(xlab) && length(xlab) && any(nzchar(xlab))) {
    cex <- .fitCex(wide(xlab, cex.lab, par("font.lab")), room, cex.lab)
    title(xlab = xlab, cex.lab = cex)
  }
  invisible()
}

# The text size, up to cex, at which a legend of these entries fits the
# width of the plotting region (which clips a legend inside it).
# A legend's width is not quite proportional to its text size (its gaps
# and symbols), so the size is found in a few steps.
.legendCex <- function(cex, ...) {
  room <- par("pin")[1L] * 0.97
  least <- 0.6 * cex
  for (i in 1:6) {
    r <- legend("topleft", ..., cex = cex, plot = FALSE)$rect
    wide <- r$w * par("pin")[1L] / diff(par("usr")[1:2])
    if (wide <= room || cex <= least) break
    cex <- .fitCex(wide, room, cex, least)
  }
  cex
}

# An axis at `at` with every one of `labels` drawn: R leaves out a label
# that would come closer to its neighbour than the width of an "M", so here
# they shrink instead (to 0.6 of their size at the least).
.axisAll <- function(side, at, labels) {
  cex <- par("cex.axis")
  o <- order(at)
  perInch <- diff(par("usr")[1:2]) / par("pin")[1L]
  x <- at[o] / perInch
  w <- strwidth(as.character(labels[o]), units = "inches", cex = cex)
  need <- (w[-1L] + w[-length(w)]) / 2 + strwidth("M", units = "inches", cex = cex)
  if (length(x) > 1L) cex <- .fitCex(max(need / diff(x)), 0.98, cex)
  axis(side, at = at, labels = labels, cex.axis = cex)
}

# A legend in the band just above the plotting region (inside the top
# margin), where it hides no data. One that is wider than the region in one
# row (horiz = TRUE on a small device) is set in two.
.legendAbove <- function(..., horiz = FALSE) {
  draw <- function(...) legend("bottom", inset = c(0, 1), xpd = NA, bty = "n",
                               cex = 0.8, ...)
  if (horiz) {
    wide <- draw(..., horiz = TRUE, plot = FALSE)$rect$w
    if (wide <= diff(par("usr")[1:2])) return(invisible(draw(..., horiz = TRUE)))
    n <- length(list(...)$legend)
    return(invisible(draw(..., ncol = ceiling(n / 2))))
  }
  invisible(draw(...))
}

# A legend to be set above the plotting region, planned before the plot is
# drawn (so that the top margin can make room for it): its text size (down
# to 0.65 of cex where the longest entry does not fit the figure's width),
# its columns (two where the longest entry fits twice, padded apart) and
# the lines of margin it takes, `lines`. draw() sets it there once the plot
# is drawn; the title goes above it, at `titleLine`.
.legendTop <- function(legend, ..., cex = 0.8) {
  room <- 0.96 * par("fin")[1L]
  key <- 4.5 * strwidth("0", units = "inches", cex = cex)    # symbol and gaps
  entry <- max(strwidth(legend, units = "inches", cex = cex)) + key
  ncol <- if (length(legend) > 1L && 2 * (entry + key) <= room) 2L else 1L
  if (ncol == 1L) cex <- .fitCex(entry, room, cex, least = 0.65 * cex)
  if (ncol == 2L) legend <- paste0(legend, "   ")
  rows <- ceiling(length(legend) / ncol)
  lines <- rows * cex * 1.05 + 0.3
  list(lines = lines, titleLine = lines + 0.5, cex = cex,
       draw = function() {
         legend("bottom", inset = c(0, 1), xpd = NA, bty = "n", cex = cex,
                legend = legend, ncol = ncol, ...)
       })
}

# The common size of titles (main, or xlab) of panels side by side, each
# `room` inches wide at most: the size at which the longest one fits, so
# that no panel's title is smaller than its neighbour's.
.commonCex <- function(texts, room, cex, font = 1) {
  wide <- max(strwidth(texts, units = "inches", cex = cex, font = font))
  .fitCex(wide, room, cex)
}

# A y-axis title that fits the height of the plotting region: the first of
# `labels` (a long and a shorter wording) that fits at 0.8 of its size or
# more, else the last, shrunk to fit (to 0.6 of its size at the least).
.fitYlab <- function(labels, line = par("mgp")[1L], cex = par("cex.lab")) {
  room <- 0.98 * par("pin")[2L]
  wide <- strwidth(labels, units = "inches", cex = cex)
  i <- which(0.8 * wide <= room)
  i <- if (length(i)) i[1L] else length(labels)
  title(ylab = labels[i], line = line,
        cex.lab = .fitCex(wide[i], room, cex, least = 0.6 * cex))
}

plot.dorvikCusum <- function(x, contributions = TRUE, maxSignals = 8L,
                             main = "Category CUSUM chart", xlab = "time",
                             ylab = "statistic", col = NULL, ...) {
  contributions <- .checkFlag(contributions, "contributions")
  maxSignals <- .checkWhole(maxSignals, "maxSignals", lower = 1, upper = 1000)
  d <- length(x$categories)
  col <- .checkColours(col, "col", n = c(1L, d))
  col <- if (is.null(col)) .categoryColours(d) else rep_len(col, d)
  # With the contributions the plot takes the page (two panels) and gives
  # back every setting; without, it is one panel that keeps the caller's
  # layout (par(mfrow = ), say), restoring only what it sets.
  if (contributions) {
    op <- par(no.readonly = TRUE)
    on.exit(par(op))
    # On a short device the lower panel, whose margins take more lines,
    # gets half the height, so that its bars and axis title keep room.
    layout(matrix(1:2, ncol = 1L), heights = if (par("din")[2L] < 7) c(1, 1) else c(1.25, 1))
    par(mar = c(4.1, 4.6, 4.1, 2.6), las = 1)
  } else {
    op <- par(mar = c(4.1, 4.6, 4.1, 2.6), las = 1)
    on.exit(par(op))
  }

  tt <- x$time
  y <- x$statistic
  s <- x$signals
  top <- .statisticTop(y, x$h)
  clipped <- which(!is.na(y) & y > top)
  done <- which(!is.na(y))
  shown <- done[.thinPath(y[done])]
  plot(tt[shown], pmin(y[shown], top), type = "l", xlim = range(tt),
       ylim = c(0, 1.04 * top), main = "", xlab = xlab, ylab = ylab,
       xaxt = "n", ...)
  .plainAxis(1)
  title(main = main, line = 2.4)
  abline(h = x$h, lty = 2, col = "red")
  nRestarts <- length(x$restarts)
  if (nRestarts && nRestarts <= .maxRestartLines) {
    abline(v = tt[x$restarts], lty = 3, col = "grey55")
  }
  low <- setdiff(s, clipped)
  if (length(low)) points(tt[low], y[low], pch = 19, col = "red")
  high <- intersect(s, clipped)
  if (length(high)) {
    points(tt[high], rep(top, length(high)), pch = 17, col = "red", xpd = NA)
    if (length(high) <= 12L) {
      text(tt[high], top, format(y[high], digits = 3), pos = 4, cex = 0.7,
           offset = 0.3, xpd = NA)
    }
  }
  key <- c("statistic", sprintf("limit h = %s", format(x$h, digits = 4)))
  lty <- c(1, 2); pch <- c(NA, NA); kcol <- c("black", "red")
  if (length(s)) {
    key <- c(key, if (x$restart) "signal" else "signal (chart stops)")
    lty <- c(lty, NA); pch <- c(pch, 19); kcol <- c(kcol, "red")
  }
  if (length(high)) {
    key <- c(key, "signal off the scale (its value)")
    lty <- c(lty, NA); pch <- c(pch, 17); kcol <- c(kcol, "red")
  }
  if (nRestarts && nRestarts <= .maxRestartLines) {
    key <- c(key, "restart"); lty <- c(lty, 3); pch <- c(pch, NA)
    kcol <- c(kcol, "grey55")
  } else if (nRestarts) {
    key <- c(key, sprintf("%d restarts (not drawn)", nRestarts))
    lty <- c(lty, NA); pch <- c(pch, NA); kcol <- c(kcol, "grey55")
  }
  .legendAbove(legend = paste0(key, "  "), lty = lty, pch = pch, col = kcol,
               horiz = TRUE, text.width = NA)

  if (contributions) .plotContributions(x, col, maxSignals)
  invisible(x)
}

# The lower panel: at each signal shown (or at the largest statistic) every
# category's share of the distance, so that a small signal reads as well as
# a huge one, marked + or - by the chart's sums.
.plotContributions <- function(x, col, maxSignals) {
  d <- length(x$categories)
  s <- x$signals
  at <- if (length(s)) s[seq_len(min(length(s), maxSignals))] else
    which.max(x$statistic)
  title2 <- if (!length(s)) {
    "No signal: category contributions at the largest statistic"
  } else if (length(s) > length(at)) {
    sprintf("Category contributions at the first %d of %d signals",
            length(at), length(s))
  } else {
    "Category contributions at the signals"
  }
  rows <- ceiling(d / 10)
  par(mar = c(5.1, 4.6, 3.6 + 0.9 * rows, 2.6))
  m <- t(.contributionsAt(x, at))
  share <- 100 * sweep(m, 2L, pmax(colSums(m), .Machine$double.xmin), "/")
  # Room for at least four groups, so that a lone group is not spread wide.
  groups <- max(length(at), 4L)
  mids <- barplot(share, beside = TRUE, col = col, ylim = c(0, 112),
                  xlim = c(0, groups * (d + 1)) + 0.5,
                  xlab = "", ylab = "", axes = FALSE,
                  names.arg = rep("", length(at)))
  axis(2, at = seq(0, 100, 25))
  .fitYlab(c("share of the distance (%)", "% of the distance"))
  # Group labels by mtext, which never drops one for lack of room.
  mtext(sprintf("%s\n(%s)", .timeText(x, at),
                format(.distanceAt(x, at), digits = 3, trim = TRUE)),
        side = 1, at = colMeans(mids), line = 1.9,
        cex = if (length(at) > 6L && par("pin")[1L] < 5) 0.7 else 0.9)
  title(xlab = if (length(s)) "signal at time (distance there)" else
    "time of the largest statistic (distance there)", line = 3.6)
  title(main = title2, line = 1.6 + 0.9 * rows, cex.main = 1)
  dir <- vapply(at, function(i) unname(.diagnosis(x, i)$direction), character(d))
  dir[share < 5] <- ""
  text(mids, share, labels = dir, pos = 3, cex = 0.9, offset = 0.25)
  mtext(paste("+/-: seen more/less often than the chart's sums expected",
              "(bars of at least 5%)"), side = 3, line = 0.6 + 0.9 * rows,
        cex = 0.7)
  # legend() fills its columns first; in this order its rows read 1, 2, ...
  # (the last row padded with empty keys).
  nc <- ceiling(d / rows)
  slot <- as.vector(matrix(seq_len(rows * nc), nrow = rows, byrow = TRUE))
  pad <- rows * nc - d
  .legendAbove(legend = c(x$categories, rep("", pad))[slot],
               fill = c(col, rep(NA, pad))[slot],
               border = c(rep("black", d), rep(NA, pad))[slot], ncol = nc)
}
