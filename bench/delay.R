# The delay profile against independent getARL() runs.
#
#   make install && R_LIBS=$PWD/.lib Rscript --vanilla bench/delay.R
#
# For two charts and the change points tau = 0, 10, 25, 50: R replicates of
# delayProfile(nRep = 2000) (one set of in-control runs continued under p1
# from every change point, common random numbers) next to, per change
# point, an independent getARL(tau = ) restricted to the runs alive after
# tau (delay > 0), which is the same conditional delay E(T - tau | T > tau),
# with as many runs as the profile has alive there on average (so that both
# rest on the same number of delays). Printed side by side: the mean CED
# of both (they estimate the same thing), the spread over the replicates of
# the difference between neighbouring change points and the ratio of its
# variances (the gain of the common random numbers), and the time of both.
library(dorvik)

R <- 100L
nRep <- 2000L
tau <- c(0L, 10L, 25L, 50L)
cases <- list(
  list(name = "d = 4, k = 0.5, h = 7", h = 7, k = 0.5, p0 = rep(0.25, 4),
       p1 = c(0.4, 0.2, 0.2, 0.2)),
  list(name = "d = 5, k = 1, h = 30", h = 30, k = 1,
       p0 = c(0.5, 0.3, 0.1, 0.05, 0.05), p1 = c(0.4, 0.3, 0.1, 0.1, 0.1)))

quiet <- function(expr) suppressWarnings(expr)

for (cs in cases) {
  set.seed(2026)
  pilot <- quiet(delayProfile(cs$h, cs$k, cs$p0, cs$p1, tau = tau, nRep = 20000L))
  nAlive <- pmax(20L, as.integer(round(pilot$profile$survival * nRep)))
  crn <- matrix(NA_real_, R, length(tau))
  indep <- matrix(NA_real_, R, length(tau))
  tC <- system.time(for (r in seq_len(R)) {
    crn[r, ] <- quiet(delayProfile(cs$h, cs$k, cs$p0, cs$p1, tau = tau,
                                   nRep = nRep))$profile$CED
  })[["elapsed"]]
  tI <- system.time(for (r in seq_len(R)) {
    indep[r, ] <- vapply(seq_along(tau), function(j) {
      x <- quiet(getARL(cs$h, cs$k, cs$p0, cs$p1, nRep = nAlive[j], tau = tau[j]))$runLengths
      mean(x[x > 0])
    }, 0)
  })[["elapsed"]]
  cat(sprintf("\n%s: %d replicates, nRep = %d; getARL runs per change point %s\n",
              cs$name, R, nRep, paste(nAlive, collapse = ", ")))
  z <- (colMeans(crn) - colMeans(indep)) /
    sqrt(apply(crn, 2, var) / R + apply(indep, 2, var) / R)
  print(data.frame(tau = tau, CED.profile = colMeans(crn), CED.getARL = colMeans(indep),
                   z = z, SD.profile = apply(crn, 2, sd), SD.getARL = apply(indep, 2, sd)),
        digits = 4, row.names = FALSE)
  dC <- crn[, -1L, drop = FALSE] - crn[, -length(tau), drop = FALSE]
  dI <- indep[, -1L, drop = FALSE] - indep[, -length(tau), drop = FALSE]
  cat("Difference between neighbouring change points (spread over the replicates):\n")
  print(data.frame(step = sprintf("%d -> %d", tau[-length(tau)], tau[-1L]),
                   SD.profile = apply(dC, 2, sd), SD.getARL = apply(dI, 2, sd),
                   varianceRatio = apply(dI, 2, var) / apply(dC, 2, var)),
        digits = 3, row.names = FALSE)
  cat(sprintf(paste0("Time: profile %.2f s, getARL per change point %.2f s ",
                     "(ratio %.2f)\n"), tC, tI, tI / tC))
}
