# arlProfile()'s common random numbers against independent estimates, in
# one run: for neighbouring shifts of one chart, the SD over seeds of the
# difference between their ARLs, (a) from one profile (every shift from the
# same generator state) and (b) from getARL() calls on independent seeds;
# ratio = variance (b) / variance (a). Also the time of a profile against
# the getARL() calls it replaces.
#   R_LIBS=.lib Rscript bench/profile.R [nRep [seeds]]     (defaults 2000, 40)
library(dorvik)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
nRep <- if (length(args) >= 1L) args[1L] else 2000
seeds <- if (length(args) >= 2L) args[2L] else 40

cases <- list(
  list(name = "d=5, k=1, h=8", h = 8, k = 1, p0 = rep(0.2, 5),
       shift = function(d) c(0.2 + d, rep(0.2 - d / 4, 4)), delta = c(0.05, 0.07)),
  list(name = "d=3 rare, k=0.2, h=20", h = 20, k = 0.2, p0 = c(0.9, 0.07, 0.03),
       shift = function(d) c(0.9 - d, 0.07, 0.03 + d), delta = c(0.02, 0.03)))
cat(sprintf("nRep = %d, %d seeds; difference of the ARLs at two neighbouring shifts\n\n",
            nRep, seeds))
cat(sprintf("%-24s %12s | %10s %10s | %6s | %7s %7s\n", "chart", "shifts",
            "SD (CRN)", "SD (indep)", "ratio", "t prof", "t calls"))
for (cs in cases) {
  p1 <- lapply(cs$delta, cs$shift)
  crn <- indep <- numeric(seeds)
  tProf <- tCalls <- 0
  for (s in seq_len(seeds)) {
    set.seed(s)
    tProf <- tProf + system.time(pr <- arlProfile(cs$h, cs$k, cs$p0, p1, nRep = nRep))[["elapsed"]]
    crn[s] <- diff(pr$ARL)
    tCalls <- tCalls + system.time({
      set.seed(10000 + s); a <- getARL(cs$h, cs$k, cs$p0, p1[[1]], nRep = nRep)$ARL
      set.seed(20000 + s); b <- getARL(cs$h, cs$k, cs$p0, p1[[2]], nRep = nRep)$ARL
    })[["elapsed"]]
    indep[s] <- b - a
  }
  cat(sprintf("%-24s %12s | %10.3f %10.3f | %6.2f | %7.2f %7.2f\n", cs$name,
              paste(cs$delta, collapse = ", "), sd(crn), sd(indep),
              var(indep) / var(crn), tProf, tCalls))
}
