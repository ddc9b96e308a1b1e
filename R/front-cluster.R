# dorvikCluster(): a socket cluster of parallel's whose connections send
# at once (R's socket option "no-delay" at both ends). Its help page is
# man/dorvikCluster.Rd (written by hand; keep the two in step).
dorvikCluster <- function(workers = max(1L, parallel::detectCores() - 1L), ...) {
  # R's own socket option at both ends: in this session for the
  # connections it opens to the workers, and on every worker (an expression
  # its Rscript runs first) for the one it opens back.
  old <- options(socketOptions = "no-delay")
  on.exit(options(old))
  dots <- list(...)
  first <- c("-e", shQuote("options(socketOptions = 'no-delay')"))
  dots$rscript_args <- c(first, dots$rscript_args)
  cl <- do.call(parallel::makePSOCKcluster, c(list(workers), dots))
  class(cl) <- c("dorvikCluster", class(cl))
  cl
}
