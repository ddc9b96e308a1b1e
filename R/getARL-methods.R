# print(), summary() and plot() for getARL() results; documented in
# man/print.dorvikARL.Rd.

print.dorvikARL <- function(x, ...) {
  # The native report is written with C stdio. Flushing R's console first
  # keeps earlier R output ahead of it where both share the process's
  # standard output (Rscript, R in a terminal, R CMD BATCH).
  flush.console()
  .C("printResults", as.double(x$ARL), as.double(x$SE), NAOK = TRUE,
     PACKAGE = "dorvik")
  invisible(x)
}

.summaryProbs <- c(0.05, 0.10, 0.25, 0.50, 0.75, 0.90, 0.95)

summary.dorvikARL <- function(object, ...) {
  rl <- object$runLengths
  structure(list(ARL = object$ARL, SE = object$SE, SDRL = sd(rl),
                 median = median(rl),
                 quantiles = quantile(rl, probs = .summaryProbs, names = TRUE),
                 min = min(rl), max = max(rl),
                 capped = object$capped, capShare = object$capped / length(rl),
                 h = object$h, k = object$k, nRep = object$nRep,
                 tau = object$tau, nCat = length(object$p0)),
            class = "summary.dorvikARL")
}

print.summary.dorvikARL <- function(x, digits = 4L, ...) {
  cat(sprintf("Category CUSUM run lengths: h = %s, k = %s, d = %d, tau = %d, nRep = %d\n",
              format(x$h, digits = digits), format(x$k, digits = digits),
              x$nCat, x$tau, x$nRep))
  cat(sprintf("ARL = %s (SE %s), SDRL = %s\n", format(x$ARL, digits = digits),
              format(x$SE, digits = digits), format(x$SDRL, digits = digits)))
  cat(sprintf("median = %s, min = %s, max = %s\n", format(x$median),
              format(x$min), format(x$max)))
  cat("Run-length quantiles:\n")
  print(x$quantiles, digits = digits)
  cat(sprintf("Runs that reached the cap of 25001 observations: %d (%s%%)\n",
              x$capped, format(100 * x$capShare, digits = digits)))
  invisible(x)
}

plot.dorvikARL <- function(x, breaks = "FD", col = "grey85", border = "grey40",
                           main = "Run-length distribution",
                           xlab = "run length", ylab = "number of runs", ...) {
  hist(x$runLengths, breaks = breaks, col = col, border = border,
       main = main, xlab = xlab, ylab = ylab, ...)
  abline(v = x$ARL, col = "red", lwd = 2)
  legend("topright", legend = sprintf("ARL = %.1f", x$ARL), col = "red",
         lwd = 2, bty = "n")
  invisible(x)
}
