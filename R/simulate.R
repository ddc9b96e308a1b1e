# One call of the getARL entry point, serially in this R process. The inputs
# are checked already: h, k, p0, p1 as double, nRep and tau as integer.
#
# SE and runLengths are preset to NA_real_. The entry point leaves SE
# unwritten when it gives up, so gaveUp is exactly "SE is still the NA
# sentinel"; a NaN the library writes is not NA_real_, and identical() tells
# the two apart. A give-up leaves unfilled run lengths at NA.
.arlSerial <- function(h, k, p0, p1, nRep, tau) {
  res <- .C("getARL",
            h = h, k = k, p0 = p0, p1 = p1, nRep = nRep,
            ARL = 0, nCat = length(p0), tau = tau, SE = NA_real_,
            runLengths = rep(NA_real_, nRep),
            NAOK = TRUE, PACKAGE = "dorvik")
  list(ARL = res$ARL, SE = res$SE, runLengths = res$runLengths,
       gaveUp = identical(res$SE, NA_real_))
}
