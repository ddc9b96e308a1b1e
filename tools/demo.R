# The quick-start demo: in-control run length of a category CUSUM chart with
# five equally likely categories, through getARL(), with its native report.
library(dorvik)
set.seed(2026)
p0 <- rep(1 / 5, 5)
res <- getARL(h = 10, k = 1, p0 = p0, nRep = 5000)
cat(sprintf("category CUSUM, d = %d equal categories, h = %g, k = %g\n",
            length(p0), res$h, res$k))
print(res)
cat(sprintf("run lengths: %d\n", length(res$runLengths)))
cat(paste0("\ndorvik is installed in the project library .lib/; to use it, start R ",
           "here and run\n  .libPaths(c(\".lib\", .libPaths())); library(dorvik)\n",
           "(or start R with R_LIBS=.lib). The README says how to install it ",
           "into your own library.\n"))
