# kSearch(): the allowance k with the quickest detection of a shift from p0
# to p1 among charts of equal in-control ARL. For every k of the grid,
# hSearch() finds h with in-control ARL arl0, then getARL() estimates the
# out-of-control ARL arl1 under p1 with change point tau. Its help page is
# man/kSearch.Rd (written by hand; keep the two in step).
kSearch <- function(p0, p1, arl0 = 370,
                    kValues = (length(p0) - 1) *
                      c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
                    nRep = 10000, tau = 0, ..., cl = NULL,
                    progress = interactive()) {
  # Every argument is checked, for every k, before the first draw.
  p0 <- checkProb(p0, "p0", allowZero = FALSE)
  checkSameLength(p1, p0, "p1", "p0")
  p1 <- checkProb(p1, "p1", allowZero = TRUE)
  arl0 <- checkNumber(arl0, "arl0", lower = 1, upper = .runCap,
                      lowerInclusive = FALSE, upperInclusive = FALSE)
  kValues <- checkNumbers(kValues, "kValues", lower = 0)
  .checkAllowance(kValues, p0, "kValues", index = TRUE)
  if (anyDuplicated(kValues)) {
    i <- anyDuplicated(kValues)
    stop(sprintf("'kValues' must not repeat a value; entry %d repeats %s", i,
                 format(kValues[i], digits = 15)), call. = FALSE)
  }
  kValues <- sort(kValues)
  nRep <- checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  tau <- checkWhole(tau, "tau", lower = 0, upper = .maxTau)
  dots <- list(...)
  allowed <- c("Lh", "Uh", "tol", "hTol", "maxProbes", "maxWiden")
  if (length(dots) > 0L &&
      (is.null(names(dots)) || !all(names(dots) %in% allowed))) {
    bad <- if (is.null(names(dots))) "" else names(dots)
    bad <- bad[!bad %in% allowed][1L]
    stop(sprintf(paste0(
      "'...' passes on only the hSearch() arguments %s, by name; got %s"),
      paste(allowed, collapse = ", "),
      if (nzchar(bad)) sQuote(bad, FALSE) else "an unnamed argument"),
      call. = FALSE)
  }
  setups <- lapply(kValues, function(k) {
    do.call(.hSearchSetup, c(list(k = k, p0 = p0, arl0 = arl0, nRep = nRep),
                             dots))
  })
  progress <- checkFlag(progress, "progress")

  n <- length(kValues)
  if (progress) {
    pb <- utils::txtProgressBar(min = 0, max = n, style = 3)
    on.exit(close(pb), add = TRUE)
  }
  searches <- vector("list", n)
  arl1 <- SE1 <- obs1 <- numeric(n)
  capped1 <- integer(n)
  warns <- character(0)
  for (i in seq_len(n)) {
    k <- kValues[i]
    searches[[i]] <- .withK(k, .hSearchRun(setups[[i]], cl = cl))
    r <- .withK(k, withCallingHandlers(
      getARL(searches[[i]]$h, k, p0, p1, nRep = nRep, tau = tau, cl = cl),
      warning = function(w) {
        warns <<- c(warns, conditionMessage(w))
        invokeRestart("muffleWarning")
      }))
    arl1[i] <- r$ARL
    SE1[i] <- r$SE
    capped1[i] <- as.integer(r$capped)
    # Accepted runs: tau in-control observations each, then the run length.
    obs1[i] <- sum(r$runLengths) + as.double(tau) * nRep
    if (progress) utils::setTxtProgressBar(pb, i)
  }

  exact <- vapply(searches, `[[`, TRUE, "exact")
  history <- data.frame(
    k = kValues,
    h = vapply(searches, `[[`, 0, "h"),
    arl0 = vapply(searches, `[[`, 0, "arl0"),
    arl1 = arl1, SE1 = SE1, exact = exact, capped1 = capped1)
  best <- which.min(history$arl1)

  message <- character(0)
  if (!all(exact)) {
    message <- c(message, sprintf(paste0(
      "for k = %s the in-control ARL could not be brought within the ",
      "tolerance of arl0 = %s (see each search's message); the closest ",
      "probes are used"), paste(format(kValues[!exact], digits = 4),
                                collapse = ", "), format(arl0)))
  }
  if (any(capped1 > 0L)) {
    message <- c(message, sprintf(paste0(
      "for k = %s some out-of-control runs reached the cap of %d ",
      "observations; their arl1 is underestimated"),
      paste(format(kValues[capped1 > 0L], digits = 4), collapse = ", "),
      .runCap))
  }
  message <- if (length(message) > 0L) paste(message, collapse = "; ") else
    NA_character_
  if (!is.na(message)) warning(message, call. = FALSE)

  structure(list(
    k = history$k[best], h = history$h[best], arl0 = history$arl0[best],
    arl1 = history$arl1[best], SE1 = history$SE1[best], history = history,
    searches = searches, target = arl0, p0 = p0, p1 = p1, nRep = nRep,
    tau = tau, message = message,
    nObs = sum(vapply(searches, `[[`, 0, "nObs")) + sum(obs1),
    probeWarnings = unique(c(unlist(lapply(searches, `[[`, "probeWarnings")),
                             warns))),
    class = "dorvikKSearch")
}

# Evaluates expr; an error in it is raised again with the allowance named.
.withK <- function(k, expr) {
  tryCatch(expr, error = function(e) {
    stop(sprintf("for k = %s: %s", format(k, digits = 7), conditionMessage(e)),
         call. = FALSE)
  })
}
