# arlProfile(): the ARL of one chart (h, k, p0) under a whole set of
# shifts p1, on common random numbers: every shift starts from the
# generator state at the call, so shift j's ARL is the one getARL(h, k,
# p0, p1[[j]], nRep, tau, cl, n, maxRL, weights) gives from that state, and
# the differences between neighbouring shifts are not swamped by noise.
# Afterwards the generator is where the last shift left it. Help page:
# man/arlProfile.Rd; methods in R/methods-arlProfile.R.
arlProfile <- function(h, k, p0, p1, shift = NULL, nRep = 10000, tau = 0,
                       n = 1, maxRL = 25001, weights = NULL, cl = NULL,
                       progress = dorvikProgress()) {
  shiftName <- if (is.null(shift)) NULL else paste(deparse(substitute(shift)), collapse = "")
  kind <- .p0Kind("arlProfile", p0)    # decided once (design-input.R)
  h <- .checkNumber(h, "h", lower = 0)
  k <- .checkNumber(k, "k", lower = 0)
  if (missing(p1)) {
    stop(if (kind == "mix") "'p1' is missing: give the shifts of the profiles, a list of them or one" else
           "'p1' is missing: give the shifts, a list or matrix of probability vectors", call. = FALSE)
  }
  shiftNames <- .shiftNames(p1, kind == "mix")
  named <- .modelNames(p0, p1)    # named shifts in p0's order (model-names.R)
  p1 <- named$p1
  if (kind == "mix") {
    # A case mix of risk profiles (model-mix.R): each shift is a shift of
    # every profile, and makes the mix its runs draw from.
    inControl <- .mixDesign(p0, NULL, weights, n)$p0
    n <- .checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
    .checkAllowance(k, .allowanceP(inControl), "k", n = n)
    mixes <- lapply(.mixShifts(p1), function(s) .mixDesign(p0, s, weights, n))
    p0 <- inControl
    p1 <- lapply(mixes, `[[`, "p1")
    nShift <- length(mixes)
  } else {
    .noWeights(weights)
    p0 <- .checkProb(p0, "p0", allowZero = FALSE)
    n <- .checkWhole(n, "n", lower = 1, upper = .Machine$integer.max)
    .checkAllowance(k, p0, "k", n = n)
    p1 <- .checkShifts(p1, length(p0))
    nShift <- nrow(p1)
    mixes <- NULL
  }
  if (!is.null(shift)) {
    shift <- .checkNumbers(shift, "shift")
    if (length(shift) != nShift) {
      stop(sprintf("'shift' must give one value per shift in 'p1' (%d); got %d",
                   nShift, length(shift)), call. = FALSE)
    }
  }
  tau <- .checkTaus(tau, nShift)
  nRep <- .checkWhole(nRep, "nRep", lower = 1, upper = .Machine$integer.max)
  maxRL <- .checkMaxRL(maxRL)
  .checkTauBelowCap(tau, maxRL)
  if (!is.null(cl)) .checkCluster(cl)
  if (is.null(mixes) && n == 1L) .warnNearAtom(h, k, p0)

  progress <- .checkFlag(progress, "progress")
  # A bar moving after each shift's runs.
  bar <- .searchBar(progress, 1, steps = nShift)
  on.exit(bar$close(), add = TRUE)
  start <- .generatorStart()
  rows <- vector("list", nShift)
  for (j in seq_len(nShift)) {
    if (j > 1L && !is.null(bar$update)) bar$update(1, j - 1L)
    start()
    from <- if (is.null(mixes)) p0 else mixes[[j]]$p0
    to <- if (is.null(mixes)) p1[j, ] else mixes[[j]]$p1
    sim <- .arl(cl, h, k, from, to, nRep, tau[j], size = n, maxRL = maxRL)
    if (sim$gaveUp) stop(.msgGaveUp(tau[j], shift = j), call. = FALSE)
    rows[[j]] <- c(sim$ARL, sim$SE, sum(sim$runLengths == maxRL - tau[j]))
  }
  if (!is.null(bar$update)) bar$update(1, nShift)
  v <- do.call(rbind, rows)
  z <- stats::qnorm(0.975)
  inControl <- if (is.null(mixes)) {
    apply(p1, 1L, function(p) all(p == p0))
  } else {
    vapply(mixes, function(m) identical(m$p1$profiles, m$p0$profiles), TRUE)
  }
  out <- data.frame(index = seq_len(nShift),
                    name = if (is.null(shiftNames)) NA_character_ else shiftNames,
                    shift = if (is.null(shift)) NA_real_ else shift,
                    tau = tau,
                    ARL = v[, 1L], SE = v[, 2L], lower = v[, 1L] - z * v[, 2L],
                    upper = v[, 1L] + z * v[, 2L], capped = as.integer(v[, 3L]),
                    inControl = inControl)
  if (is.null(shift)) out$shift <- NULL
  if (is.null(shiftNames)) out$name <- NULL
  if (any(out$capped > 0L)) {
    warning(.msgCapped(shifts = out$index[out$capped > 0L], maxRL = maxRL, n = n),
            call. = FALSE)
  }
  .newResult("dorvikProfile", list(
    h = h, k = k, p0 = .withNames(p0, named$cats),
    p1 = .withNames(p1, named$cats), tau = tau, nRep = nRep,
    shiftName = shiftName, n = n, maxRL = maxRL), frame = out)
}

# The shifts' own names, kept in the profile's table: the names of a list
# of shifts, or the row names of a matrix with one shift per row (not a
# case mix's, whose matrix is one shift of every profile); NULL without
# names for every shift.
.shiftNames <- function(p1, mix) {
  nm <- if (is.list(p1) && !is.data.frame(p1)) names(p1) else
    if (!mix && (is.matrix(p1) || is.data.frame(p1))) {
      rn <- rownames(p1)
      # a data frame's automatic row names are no names
      if (is.data.frame(p1) && identical(rn, as.character(seq_len(nrow(p1))))) NULL else rn
    }
  if (is.null(nm) || anyNA(nm) || !all(nzchar(nm))) NULL else as.character(nm)
}

# The shifts of a case mix as a list: one shift (a function of a profile,
# such as oddsShift(), or a matrix of shifted profiles) or a list of them;
# NULL in a list is no shift (in control). Each is checked with the mix.
.mixShifts <- function(p1) {
  if (is.function(p1) || .isCounts(p1)) return(list(p1))
  if (!is.list(p1) || length(p1) == 0L) {
    .refuse("p1", paste0("be, with a matrix 'p0' of profiles, a shift (a ",
                         "function of a profile such as oddsShift(), or a ",
                         "matrix of the shifted profiles) or a list of shifts"), p1)
  }
  p1
}

# One change point per shift: a single one for all, or one each.
.checkTaus <- function(tau, nShift) {
  if (!is.numeric(tau) || !(length(tau) %in% c(1L, nShift))) {
    .refuse("tau", sprintf("be one change point, or one per shift (%d)", nShift), tau)
  }
  vapply(rep_len(seq_along(tau), nShift), function(j) {
    .checkWhole(tau[j], if (length(tau) == 1L) "tau" else sprintf("tau[%d]", j),
               lower = 0, upper = .maxTau)
  }, 0L)
}

# The shifts as a matrix, one row per shift: from a list of probability
# vectors or a matrix with one row per shift (d columns), each checked.
.checkShifts <- function(p1, d) {
  if (is.data.frame(p1)) p1 <- as.matrix(p1)
  if (is.matrix(p1)) {
    if (!is.numeric(p1) || ncol(p1) != d || nrow(p1) == 0L) {
      stop(sprintf(paste0("'p1' as a matrix must be numeric with one row per ",
                          "shift and one column per category (%d); got %d x %d"),
                   d, nrow(p1), ncol(p1)), call. = FALSE)
    }
    p1 <- lapply(seq_len(nrow(p1)), function(j) p1[j, ])
  }
  if (is.numeric(p1)) p1 <- list(p1)
  if (!is.list(p1) || length(p1) == 0L) {
    .refuse("p1", "be a list of probability vectors or a matrix with one row per shift", p1)
  }
  rows <- lapply(seq_along(p1), function(j) {
    name <- sprintf("p1[[%d]]", j)
    .checkSameLength(p1[[j]], seq_len(d), name, "p0")
    .checkProb(p1[[j]], name, allowZero = TRUE)
  })
  do.call(rbind, rows)
}

# A function that puts the generator back where it is now (creating its
# state first if the session has none, as any first draw would).
.generatorStart <- function() {
  env <- globalenv()
  if (!exists(".Random.seed", envir = env, inherits = FALSE)) stats::runif(1L)
  seed <- get(".Random.seed", envir = env, inherits = FALSE)
  function() assign(".Random.seed", seed, envir = env)
}
