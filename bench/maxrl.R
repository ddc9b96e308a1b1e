# Designs for high in-control ARLs with maxRL (runs continued past the
# 25001 observations of the .C entry point's cap): hSearch() at d = 5,
# k = 1, for arl0 = 1e4 and 1e5 with nRep = 2000, each in a child process of
# its own so that its peak memory can be read; time, observations per
# arl0 x nRep, and the curve at the returned h against an independent
# simulation of uncapped runs (plain R, vectorised over runs, drawing with
# sample(): other random numbers, no cap at all).
#   make install && R_LIBS=.lib Rscript --vanilla bench/maxrl.R
library(dorvik)

# The chart's in-control run lengths at h, nRep runs, no cap.
uncapped <- function(h, k, p0, nRep) {
  d <- length(p0)
  O <- E <- matrix(0, nRep, d)
  P <- matrix(p0, nRep, d, byrow = TRUE)
  len <- rep(NA_real_, nRep)
  alive <- seq_len(nRep)
  m <- 0
  while (length(alive)) {
    m <- m + 1
    n <- length(alive)
    g <- matrix(0, n, d)
    g[cbind(seq_len(n), sample.int(d, n, replace = TRUE, prob = p0))] <- 1
    Oa <- O[alive, , drop = FALSE]; Ea <- E[alive, , drop = FALSE]
    Pa <- P[seq_len(n), , drop = FALSE]
    t <- Oa - Ea + g - Pa
    Q <- rowSums(t * t / (Ea + Pa))
    y <- pmax(Q - k, 0)
    r <- ifelse(Q > k, y / Q, 0)
    O[alive, ] <- (g + Oa) * r
    E[alive, ] <- (Ea + Pa) * r
    done <- y > h
    len[alive[done]] <- m
    alive <- alive[!done]
  }
  len
}

child <- function(arl0) {
  code <- sprintf(paste0(
    "library(dorvik); set.seed(1); t <- system.time(r <- hSearch(1, rep(0.2, 5), ",
    "arl0 = %g, nRep = 2000, maxRL = %g, progress = FALSE)); ",
    "hwm <- grep('VmHWM', readLines('/proc/self/status'), value = TRUE); ",
    "cat(r$h, r$arl0, r$SE, t[['elapsed']], r$nObs, ",
    "as.numeric(gsub('[^0-9]', '', hwm)) / 1024, '\\n')"), arl0, 50 * arl0)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)),
                 stdout = TRUE, env = paste0("R_LIBS=", shQuote(libs)))
  as.numeric(strsplit(trimws(out[length(out)]), " +")[[1]])
}
base <- {
  code <- "hwm <- grep('VmHWM', readLines('/proc/self/status'), value = TRUE); library(dorvik); cat(as.numeric(gsub('[^0-9]', '', grep('VmHWM', readLines('/proc/self/status'), value = TRUE))) / 1024, '\\n')"
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", "-e", shQuote(code)),
                     stdout = TRUE, env = paste0("R_LIBS=", shQuote(libs))))
}
cat(sprintf("peak memory of a child that only loads dorvik: %.1f MB\n", base))
for (arl0 in c(1e4, 1e5)) {
  r <- child(arl0)
  set.seed(2)
  t <- system.time(len <- uncapped(r[1], 1, rep(0.2, 5), 2000))
  ind <- mean(len); indSE <- sd(len) / sqrt(length(len))
  cat(sprintf(paste0(
    "arl0 = %g: h = %.4f, ARL %.1f (SE %.1f) in %.1f s, %.3g observations ",
    "(%.2f x arl0 x nRep), peak memory %.1f MB (+%.1f over loading);\n",
    "  independent uncapped runs at that h: ARL %.1f (SE %.1f), longest run %g; ",
    "difference %.2f SE (%.0f s)\n"),
    arl0, r[1], r[2], r[3], r[4], r[5], r[5] / (arl0 * 2000), r[6], r[6] - base,
    ind, indSE, max(len), (r[2] - ind) / sqrt(r[3]^2 + indSE^2), t[3]))
}
