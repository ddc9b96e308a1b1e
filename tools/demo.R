# The quick-start demo: in-control run length of a category CUSUM chart with
# five equally likely categories, through the getARL entry point.
library(dorvik)
set.seed(2026)
nCat <- 5L
nRep <- 2000L
p0 <- rep(1 / nCat, nCat)
res <- .C("getARL", h = 6.5, k = 1.0, p0 = p0, p1 = p0, nRep = nRep,
          ARL = 0, nCat = nCat, tau = 0L, SE = 0,
          runLengths = double(nRep), PACKAGE = "dorvik")
cat(sprintf("category CUSUM, d = %d equal categories, h = %g, k = %g\n",
            nCat, res$h, res$k))
cat(sprintf("ARL = %.2f  SE = %.2f  run lengths: %d\n",
            res$ARL, res$SE, length(res$runLengths)))
