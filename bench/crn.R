# Common random numbers in kSearch(): the spread of the difference in arl1
# between two neighbouring allowances, with every allowance on the same
# random numbers (kSearch's own scheme: the generator state restored before
# each allowance) against independent searches for each allowance.
#   R_LIBS=.lib Rscript bench/crn.R [replications]     (default 30)
library(dorvik)
p0 <- rep(0.2, 5); p1 <- c(0.4, 0.15, 0.15, 0.15, 0.15)
ks <- c(0.2, 0.4)
crn <- ind <- numeric(0)
reps <- as.integer(commandArgs(trailingOnly = TRUE)[1L]); if (is.na(reps)) reps <- 30L
for (r in seq_len(reps)) {
  set.seed(r); a <- suppressWarnings(kSearch(p0, p1, arl0 = 200, kValues = ks, nRep = 1000, progress = FALSE))
  crn[r] <- diff(a$history$arl1)
  set.seed(1000 + r); b1 <- suppressWarnings(kSearch(p0, p1, arl0 = 200, kValues = ks[1], nRep = 1000, progress = FALSE))
  set.seed(2000 + r); b2 <- suppressWarnings(kSearch(p0, p1, arl0 = 200, kValues = ks[2], nRep = 1000, progress = FALSE))
  ind[r] <- b2$arl1 - b1$arl1
}
cat(sprintf("SD of arl1(k=0.4) - arl1(k=0.2) over %d searches, nRep 1000: common random numbers %.3f, independent %.3f (variance ratio %.2f); means %.2f, %.2f\n", reps, sd(crn), sd(ind), var(ind)/var(crn), mean(crn), mean(ind)))
