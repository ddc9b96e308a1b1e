# print() and plot() for hSearch() and kSearch() results. Their help page is
# man/print.dorvikHSearch.Rd (written by hand; keep the two in step).

# The reports are written through R's output (see R/report.R), from the
# result's fields.
print.dorvikHSearch <- function(x, ...) {
  hist <- x$history
  .writeReport("hSearch", c(x$h, x$arl0, x$Lh, x$Uh),
               list(hist$h, hist$arl0))
  invisible(x)
}

print.dorvikKSearch <- function(x, ...) {
  hist <- x$history
  .writeReport("kSearch", c(x$k, x$h, x$arl0, x$arl1),
               list(hist$k, hist$h, hist$arl0, hist$arl1))
  invisible(x)
}

# The probes of the search in the order taken (numbered), the target and
# the returned h marked, the ARL on a log scale.
plot.dorvikHSearch <- function(x, main = "hSearch: in-control ARL against h",
                               xlab = "h", ylab = "in-control ARL (log scale)",
                               ...) {
  hist <- x$history
  n <- nrow(hist)
  plot(hist$h, hist$arl0, log = "y", type = "n", main = main, xlab = xlab,
       ylab = ylab, ylim = range(hist$arl0, x$target), ...)
  if (n > 1L) {
    arrows(hist$h[-n], hist$arl0[-n], hist$h[-1L], hist$arl0[-1L],
           length = 0.08, col = "grey60")
  }
  points(hist$h, hist$arl0, pch = 19, col = "grey30")
  text(hist$h, hist$arl0, labels = seq_len(n), pos = 4, cex = 0.7)
  abline(h = x$target, lty = 2, col = "red")
  abline(v = x$h, lty = 3, col = "blue")
  points(x$h, x$arl0, pch = 1, cex = 2, col = "blue")
  legend("topleft", bty = "n", lty = c(2, 3), col = c("red", "blue"),
         legend = c(sprintf("target arl0 = %s", format(x$target)),
                    sprintf("h = %.4f (ARL %.1f)", x$h, x$arl0)))
  invisible(x)
}

# arl1 against k over the grid, the least arl1 marked.
plot.dorvikKSearch <- function(x,
                               main = "kSearch: out-of-control ARL against k",
                               xlab = "k", ylab = "arl1", ...) {
  hist <- x$history
  plot(hist$k, hist$arl1, type = "b", pch = 19, col = "grey30", main = main,
       xlab = xlab, ylab = ylab, ...)
  abline(v = x$k, lty = 3, col = "blue")
  points(x$k, x$arl1, pch = 1, cex = 2, col = "blue")
  legend("topright", bty = "n", lty = 3, col = "blue",
         legend = sprintf("best k = %.4f (h = %.3f, arl1 = %.2f)", x$k, x$h,
                          x$arl1))
  invisible(x)
}
