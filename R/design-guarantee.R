# The machinery of chartGuarantee() (R/front-chartGuarantee.R): the runs
# of a chart at its own limit, the solve of its one-sided bounds on the
# adjusted design's replicates, and the replicates of its two-sided
# intervals, read at the chart's own limit.

# A set of runs of the chart `chart` on data from `law` at the limit h:
# ARL and SE, the runs that reached the cap, and with `within` P(RL <=
# within) and its SE from the same runs. cl, seeds: a cluster and the
# chunk streams of its runs (see .runs()).
.guaranteeRuns <- function(k, chart, law, h, nRep, n, within, cl = NULL, seeds = NULL) {
  runs <- .runs(k, chart, law, 0L, nRep, cl = cl, seeds = seeds, size = n)
  runs$continue(h)
  at <- runs$at(h)
  out <- list(ARL = at$ARL, SE = at$SE, capped = at$capped, nObs = runs$nObs())
  if (!is.null(within)) {
    P <- .guaranteeClamp(.alarmHits(runs$paths(), within, h) / nRep, nRep)
    out$P <- P
    out$SEP <- sqrt(P * (1 - P) / nRep)
  }
  out
}

.guaranteeClamp <- function(P, N) min(max(P, 0.5 / N), 1 - 0.5 / N)

# The bound T = A / q(T) of a chart whose value at the estimate is A (in
# the scale of an ARL), q(T) the ratio's quantiles for the target T, from
# at most two sets of replicates: at A, and at the bound T1 = A / q(A)
# that the first gives. The ratio grows with the target, so T1 is low and
# A / q(T1) high; log q is taken as linear in log T through both sets and
# the bound solved on that line, the interval's ends likewise, each kept
# between the readings of the two sets. setupAt(T): the design's settings
# for the target T; simulate(s, from): the replicates' ratio quantiles and
# fit; usable(T): whether a second set at T is worth simulating.
.guaranteeSolve <- function(setupAt, A, simulate, from, nFit, usable = function(T) TRUE) {
  q0 <- simulate(setupAt(A), from)
  T1 <- A / q0$ratio[["bound"]]
  out <- list(T = A / q0$ratio, fit = q0$fit, targets = A, A = A)
  if (!(is.finite(T1) && T1 > 1 + 1e-9 && abs(log(T1 / A)) > 0.01 && usable(T1))) {
    out$T <- pmax(out$T, 1)
    out$boot <- attr(q0, "boot")
    return(out)
  }
  q1 <- simulate(setupAt(T1), from + nFit)
  out$targets <- c(A, T1)
  out$fit <- q1$fit
  lq0 <- log(q0$ratio)
  lq1 <- log(q1$ratio)
  b <- (lq1 - lq0) / (log(T1) - log(A))
  a <- lq0 - b * log(A)
  T <- ifelse(is.finite(a + b) & 1 + b > 0.1, exp((log(A) - a) / (1 + b)), A / q1$ratio)
  names(T) <- names(q0$ratio)
  # Between the two sets' own readings.
  r0 <- A / q0$ratio
  r1 <- A / q1$ratio
  T <- pmin(pmax(T, pmin(r0, r1), na.rm = TRUE), pmax(r0, r1), na.rm = TRUE)
  out$T <- pmax(T, 1)
  out$boot <- attr(q1, "boot")
  out
}

# One replicate of the two-sided interval, the chart at `chart` (a
# bootstrap reference's estimate) with the chart's own limit h: nRep runs
# with the data from the estimate `law` and nRep with the data from its
# own estimate, both from start(). Its ratio, own over the estimate's, is
# the replicate's plug-in ARL over its true one, as the chart in use has
# A^ over its true ARL at the same h. With `within` the same for P(RL <=
# within) from the same runs, in the scale of an ARL, within / -log(1 - P)
# (columns P, SEP, POwn, SEPOwn, ratioP).
# The worker operation of an interval replicate (see .tasks()): item
# list(chart, law), law NULL for the one law of all.
.guaranteeItem <- function(item, start, k, law, h, nRep, n, within) {
  .guaranteeReplicate(k, item$chart, if (is.null(item$law)) law else item$law,
                      h, nRep, n, within, start)
}

.guaranteeReplicate <- function(k, chart, law, h, nRep, n, within, start) {
  start()
  at <- .guaranteeRuns(k, chart, law, h, nRep, n, within)
  start()
  own <- .guaranteeRuns(k, chart, chart, h, nRep, n, within)
  row <- data.frame(arl0 = at$ARL, SE = at$SE, arlOwn = own$ARL, SEOwn = own$SE,
                    ratio = own$ARL / at$ARL, capped = at$capped + own$capped,
                    nObs = at$nObs + own$nObs)
  if (!is.null(within)) {
    eq <- function(P) within / -log1p(-P)
    se <- function(P) eq(P) * sqrt(P / ((1 - P) * nRep)) / -log1p(-P)
    row <- cbind(row, data.frame(P = eq(at$P), SEP = se(at$P), POwn = eq(own$P),
                                 SEPOwn = se(own$P), ratioP = eq(own$P) / eq(at$P)))
  }
  row
}

# The interval replicates' rows in the form .bootQuantile() reads: the ARL's
# (P = FALSE) or, in the scale of an ARL, the probability's.
.guaranteeFrame <- function(rows, P = FALSE) {
  if (!P) return(rows[c("arl0", "SE", "arlOwn", "SEOwn", "ratio", "capped")])
  data.frame(arl0 = rows$P, SE = rows$SEP, arlOwn = rows$POwn, SEOwn = rows$SEPOwn,
             ratio = rows$ratioP, capped = rows$capped)
}

# The two-sided interval, in the scale of an ARL, of a chart whose value at
# the estimate is A, from the interval replicates `frame` (their ratios of
# plug-in over true value at the chart's limit) and the references' terms.
# A^ over the true value has about the replicates' distribution, so the
# true value lies between A over the ratio's (1 + coverage) / 2 quantile
# (the lower end) and A over its (1 - coverage) / 2 quantile (the upper
# end). The one-sided bound at `coverage`, from the design's replicates,
# stays inside: the lower end is at most the bound, the upper end at least.
# With `plain` (the studentised replicates in `frame`, their plain ratios
# here), each end is the farther of the two readings: where the ratio
# jumps with the estimate (a limit near a step of the statistic), the
# second level's fit of its centre and scale is partly noise, and it may
# only widen the plain interval, never pull an end in.
# Returns list(T = c(lower, upper), ratio = c(lower, upper): the quantiles
# at (1 -+ coverage) / 2, of both readings the farther; held = c(lower,
# upper): whether that end was moved to the bound, its own reading in
# `own`).
.guaranteeInterval <- function(A, frame, terms, coverage, bound, plain = NULL) {
  at <- function(f) c(lower = .bootQuantile(f, terms, (1 - coverage) / 2)$ratio,
                      upper = .bootQuantile(f, terms, (1 + coverage) / 2)$ratio)
  q <- at(frame)
  if (!is.null(plain)) {
    p <- at(plain)
    q <- c(lower = min(q[["lower"]], p[["lower"]]), upper = max(q[["upper"]], p[["upper"]]))
  }
  own <- c(lower = A / q[["upper"]], upper = A / q[["lower"]])
  T <- c(lower = min(own[["lower"]], bound, na.rm = TRUE),
         upper = max(own[["upper"]], bound, na.rm = TRUE))
  held <- c(lower = isTRUE(own[["lower"]] > bound), upper = isTRUE(own[["upper"]] < bound))
  list(T = pmax(T, 1), ratio = q, held = held, own = own)
}

# The one-sided bound from the interval replicates at the chart's own limit:
# A over their ratio's coverage quantile (NA where that is not positive).
# Taken where the design's replicates give no finite bound: when that many
# of them reach the target already at the lowest limit (ratio 0), they do
# not tell how far above the target the chart's ARL lies.
.guaranteeAtLimit <- function(A, frame, terms, coverage) {
  q <- .bootQuantile(frame, terms, coverage)$ratio
  if (is.finite(q) && q > 0) max(1, A / q) else NA_real_
}

# The second level of the interval replicates: .guaranteeSecondPer
# references drawn from each interval replicate's own estimate (m
# observations, estimated by the user's rule, drawn again as in
# .bootCounts() where they give no chart), each run at h as the first
# level is, with that replicate's estimate standing in for the truth
# (.guaranteeReplicate(), data from it and from their own estimate). They
# show how the log ratio's centre and spread move with the estimate they
# are drawn around (.guaranteeStudent()). charts: the interval replicates'
# estimates (d x nFit); est: the reference (m, pseudo); start, cl, seed:
# as for the first level; done(i): called after each serial replicate.
# Returns list(rows: the replicates' rows with the column replicate, the
# first-level replicate each is drawn around; charts: their estimates).
.guaranteeSecondPer <- 2L

.guaranteeSecond <- function(k, charts, est, h, nRep, n, within, start, cl = NULL,
                             seed = NULL, done = NULL) {
  per <- .guaranteeSecondPer
  counts <- do.call(cbind, lapply(seq_len(ncol(charts)), function(j) {
    .bootCounts(list(k = k, p0 = charts[, j], n = n), est, per)$counts
  }))
  charts2 <- .estimate(counts, est$pseudo)
  replicate <- rep(seq_len(ncol(charts)), each = per)
  laws <- charts[, replicate, drop = FALSE]
  items <- lapply(seq_along(replicate), function(i) {
    list(chart = charts2[, i], law = laws[, i])
  })
  rows <- .tasks(cl, ".guaranteeItem", items, k = k, law = NULL, h = h, nRep = nRep,
                 n = n, within = within, start = start, seed = seed, done = done)
  rows$replicate <- replicate
  list(rows = rows, charts = charts2)
}

# The studentised interval replicates. The chart in use has A^ over its
# true value spread around a centre, with a scale, that depend on where
# its estimate fell; the interval replicates show that spread around the
# estimate only. So each replicate's log ratio is set against the centre
# and the scale its own estimate would show: from the second level, log
# ratio is fitted on the coordinates z of the replicate it is drawn around
# (.bootTerms() at the estimate), the coordinates t of its own estimate
# around that replicate's, and their products (the slope on t moving with
# z; beyond .bootFullMax categories a single factor on the slope, and with
# too few second-level replicates for either, the centre alone). With
# centre mu + gamma'z and slope beta + B z, a replicate's log ratio e
# becomes mu + (e - mu - gamma'z) / s(z), s(z) = |beta + B z| / |beta|
# (kept within 1 / .guaranteeScaleMax and .guaranteeScaleMax): the
# replicate's pivot, (e - its centre) / its scale, read back at the
# estimate's own centre and scale. At z = 0, the estimate, nothing moves.
# rows: the interval replicates (first level); second: from
# .guaranteeSecond(); charts: the first level's estimates; phat: the
# estimate; P: the probability's ratios (in the scale of an ARL) instead
# of the ARL's. Returns list(frame: the rows as .guaranteeFrame() gives
# them with the studentised ratios; model: "full", "factor", "centre" or
# "none"; mu, gamma; shift: gamma'z and scale: s(z) of each replicate).
.guaranteeScaleMax <- 2

.guaranteeStudent <- function(rows, second, charts, phat, P = FALSE) {
  d <- length(phat)
  q <- d - 1L
  lin <- seq_len(q)
  z <- .bootTerms(charts, phat)[, lin, drop = FALSE]
  r2 <- second$rows
  t2 <- matrix(0, nrow(r2), q)
  for (j in seq_len(ncol(charts))) {
    i <- which(r2$replicate == j)
    t2[i, ] <- .bootTerms(second$charts[, i, drop = FALSE], charts[, j])[, lin, drop = FALSE]
  }
  zj <- z[r2$replicate, , drop = FALSE]
  y <- log(if (P) r2$ratioP else r2$ratio)
  ok <- is.finite(y)
  fit <- .guaranteeStudentFit(y[ok], zj[ok, , drop = FALSE], t2[ok, , drop = FALSE], d)
  shift <- drop(z %*% fit$gamma)
  scale <- pmin(pmax(fit$scale(z), 1 / .guaranteeScaleMax), .guaranteeScaleMax)
  frame <- .guaranteeFrame(rows, P)
  frame$ratio <- exp(fit$mu + (log(frame$ratio) - fit$mu - shift) / scale)
  list(frame = frame, model = fit$model, mu = fit$mu, gamma = fit$gamma,
       shift = shift, scale = scale)
}

# The second level's fit for .guaranteeStudent(): y, the log ratios; zj,
# the coordinates of the replicates they are drawn around; t2, their own
# around those; d categories. Each model needs 10 replicates beyond its
# coefficients. Returns list(model, mu, gamma, scale(z): the slope's
# length at the rows of z over its length at z = 0).
.guaranteeStudentFit <- function(y, zj, t2, d) {
  q <- d - 1L
  n <- length(y)
  ones <- function(z) rep(1, nrow(z))
  coef <- function(X) {
    b <- stats::lm.fit(X, y)$coefficients
    b[is.na(b)] <- 0
    b
  }
  base <- 1L + 2L * q
  slope <- 1L + q + seq_len(q)
  if (d <= .bootFullMax && n >= base + q * q + 10L) {
    # column a of B: the change of the slope on t per unit of z_a
    b <- coef(cbind(1, zj, t2, do.call(cbind, lapply(seq_len(q), function(a) zj[, a] * t2))))
    beta <- b[slope]
    B <- matrix(b[base + seq_len(q * q)], q)
    s0 <- sqrt(sum(beta^2))
    if (s0 > 0) {
      return(list(model = "full", mu = b[[1L]], gamma = unname(b[1L + seq_len(q)]),
                  scale = function(z) sqrt(rowSums((outer(ones(z), beta) + z %*% t(B))^2)) / s0))
    }
  } else if (n >= base + q + 10L) {
    # the slope beta (1 + kappa'z): its direction kept, its length moving
    l0 <- drop(t2 %*% coef(cbind(1, zj, t2))[slope])
    b <- coef(cbind(1, zj, t2, zj * l0))
    kappa <- b[base + seq_len(q)]
    return(list(model = "factor", mu = b[[1L]], gamma = unname(b[1L + seq_len(q)]),
                scale = function(z) abs(1 + drop(z %*% kappa))))
  }
  if (n >= base + 10L) {
    b <- coef(cbind(1, zj, t2))
    return(list(model = "centre", mu = b[[1L]], gamma = unname(b[1L + seq_len(q)]),
                scale = ones))
  }
  list(model = "none", mu = 0, gamma = rep(0, q), scale = ones)
}

# chartGuarantee() for a checked chart (h, k) and reference estimate est,
# the bootstrap's settings b: the plug-in runs at the estimate, the
# design's replicates solved for the bound (and for P(RL <= within)), the
# interval replicates at the chart's own limit with their second level,
# the bounds and intervals read from them, the findings warned, and the
# result.
.guarantee <- function(h, k, est, b, nRep, n, within, cl, progress) {
  s <- list(k = k, p0 = est$p0, n = n)
  drawn <- .bootCounts(s, est, b$nBoot)
  charts <- .estimate(drawn$counts, est$pseudo)
  streams <- .bootStreams(nRep, cl)
  # On a cluster the bar moves once per set of replicates.
  per <- .guaranteeSecondPer
  bar <- .searchBar(progress, 1,
                    steps = 1L + 2L * b$nFit * (1L + !is.null(within)) + (1L + per) * b$nFit)
  on.exit(bar$close(), add = TRUE)

  streams$start()
  plug <- .guaranteeRuns(k, est$p0, est$p0, h, nRep, n, within, cl = cl,
                         seeds = streams$plugin)
  if (!(plug$ARL > 1 && plug$ARL < .runCap - 1)) {
    stop(sprintf(paste0(
      "the chart's in-control ARL at the estimate is %s: the guarantee needs ",
      "one above 1 and below the cap of %d observations per run"),
      format(plug$ARL, digits = 6), .runCap), call. = FALSE)
  }
  if (!is.null(bar$update)) bar$update(1, 1L)
  terms <- .bootTerms(charts, est$p0)
  levels <- c(lower = (1 - b$coverage) / 2, bound = b$coverage,
              upper = (1 + b$coverage) / 2)
  # The design's replicates (.bootReplicate()) for the target the chart
  # has at the estimate: each one's limit for it with the data from the
  # estimate, and the ARL (or probability) its chart shows there at its own.
  simulated <- 0
  replicate <- function(sb, from) {
    sb$nRep <- b$nRepBoot
    sb$tol <- min(0.5, 1.5 / sqrt(b$nRepBoot))
    sb$capTol <- 1
    rows <- .tasks(cl, ".bootItem", .columns(charts, b$nFit), s = sb,
                   start = streams$start, seed = streams$boot,
                   done = if (!is.null(bar$update)) function(i) bar$update(1, from + i))
    simulated <<- simulated + sum(rows$nObs, na.rm = TRUE)
    rows
  }
  quant <- function(frame) {
    q <- lapply(levels, function(l) .bootQuantile(frame, terms, l))
    structure(list(ratio = vapply(q, `[[`, 0, "ratio"), fit = q$bound$fit),
              boot = frame)
  }
  sol <- .guaranteeSolve(function(T) .hSearchSetup(k, est$p0, arl0 = T, n = n),
                         plug$ARL, function(s, from) quant(replicate(s, from)), 1L, b$nFit)
  boot <- sol$boot
  alarm <- NULL
  solP <- NULL
  bootP <- NULL
  if (!is.null(within)) {
    # In the scale of an ARL: within / -log(1 - P).
    solP <- .guaranteeSolve(
      function(T) .hSearchSetup(k, est$p0, n = n, within = within,
                                alpha = -expm1(-within / T), arl0Given = FALSE),
      within / -log1p(-plug$P), function(s, from) quant(replicate(s, from)),
      1L + 2L * b$nFit, b$nFit,
      # a false-alarm design near alpha = 1 says little
      usable = function(T) -expm1(-within / T) < 0.99)
    bootP <- solP$boot
  }
  # The interval replicates, at the chart's own limit.
  from <- 1L + 2L * b$nFit * (1L + !is.null(within))
  fitCharts <- charts[, seq_len(b$nFit), drop = FALSE]
  rowsI <- .tasks(cl, ".guaranteeItem",
                  lapply(.columns(fitCharts), function(chart) list(chart = chart)),
                  k = k, law = est$p0, h = h, nRep = b$nRepBoot, n = n, within = within,
                  start = streams$start, seed = streams$boot,
                  done = if (!is.null(bar$update)) function(i) bar$update(1, from + i))
  if (!is.null(bar$update)) bar$update(1, from + b$nFit)
  simulated <- simulated + sum(rowsI$nObs)
  # Their second level, for the studentised intervals.
  from <- from + b$nFit
  second <- .guaranteeSecond(k, fitCharts, est, h, b$nRepBoot, n, within, streams$start,
                             cl = cl, seed = streams$boot,
                             done = if (!is.null(bar$update)) function(i) bar$update(1, from + i))
  if (!is.null(bar$update)) bar$update(1, from + per * b$nFit)
  simulated <- simulated + sum(second$rows$nObs)
  # A bound the design's replicates leave infinite is read at the chart's
  # own limit instead (.guaranteeAtLimit()).
  atLimit <- character(0)
  boundOf <- function(T, frame, A, what) {
    if (is.finite(T)) return(T)
    atLimit <<- c(atLimit, what)
    .guaranteeAtLimit(A, frame, terms, b$coverage)
  }
  frameA <- .guaranteeFrame(rowsI)
  boundA <- boundOf(sol$T[["bound"]], frameA, plug$ARL, "in-control ARL")
  stA <- .guaranteeStudent(rowsI, second, fitCharts, est$p0)
  intA <- .guaranteeInterval(plug$ARL, stA$frame, terms, b$coverage, boundA, plain = frameA)
  plainA <- .guaranteeInterval(plug$ARL, frameA, terms, b$coverage, boundA)$ratio
  stA$ratio <- .guaranteeInterval(plug$ARL, stA$frame, terms, b$coverage, boundA)$ratio
  arl <- c(estimate = plug$ARL, bound = boundA, intA$T)
  intP <- NULL
  stP <- NULL
  plainP <- NULL
  if (!is.null(within)) {
    toP <- function(T) -expm1(-within / T)
    # The upper end of the interval in the scale of an ARL is the
    # probability's lower end.
    frameP <- .guaranteeFrame(rowsI, P = TRUE)
    boundP <- boundOf(solP$T[["bound"]], frameP, solP$A, sprintf("P(RL <= %s)", within))
    stP <- .guaranteeStudent(rowsI, second, fitCharts, est$p0, P = TRUE)
    intP <- .guaranteeInterval(solP$A, stP$frame, terms, b$coverage, boundP, plain = frameP)
    plainP <- .guaranteeInterval(solP$A, frameP, terms, b$coverage, boundP)$ratio
    stP$ratio <- .guaranteeInterval(solP$A, stP$frame, terms, b$coverage, boundP)$ratio
    alarm <- c(estimate = plug$P, bound = toP(boundP),
               lower = toP(intP$T[["upper"]]), upper = toP(intP$T[["lower"]]))
  }
  qa <- list(bound = list(fit = sol$fit))

  notes <- .guaranteeNotes(atLimit, plug, boot, bootP, rowsI, second, b, qa$bound$fit,
                           est, k, h, n)
  for (note in notes) warning(note, call. = FALSE)

  .newResult("dorvikGuarantee", list(
    h = h, k = k, p0 = est$p0, m = est$m, counts = est$counts,
    pseudo = est$pseudo, n = n, coverage = b$coverage, within = within,
    arl0 = arl, SE = plug$SE, falseAlarm = alarm, SEFalseAlarm = plug$SEP,
    ratio = plug$ARL / sol$T, ratioFalseAlarm = if (!is.null(solP)) solP$A / solP$T,
    ratioInterval = intA$ratio,
    ratioIntervalFalseAlarm = if (!is.null(intP)) intP$ratio,
    ratioIntervalPlain = plainA, ratioIntervalPlainFalseAlarm = plainP,
    # The ends of the two-sided intervals moved to the one-sided bound, so
    # that the bound lies inside (for P(RL <= within) its upper end is
    # the ARL scale's lower one).
    heldInterval = intA$held,
    heldIntervalFalseAlarm = if (!is.null(intP)) c(lower = intP$held[["upper"]],
                                                   upper = intP$held[["lower"]]),
    student = stA[c("model", "mu", "gamma", "shift", "scale", "ratio")],
    studentFalseAlarm = if (!is.null(stP)) stP[c("model", "mu", "gamma", "shift", "scale", "ratio")],
    bootInterval = rowsI, bootSecond = second$rows,
    targets = sol$targets, targetsFalseAlarm = if (!is.null(solP)) solP$targets,
    nRep = nRep, nBoot = b$nBoot, nFit = b$nFit, nRepBoot = b$nRepBoot,
    boot = boot, bootFalseAlarm = bootP, fit = qa$bound$fit, fitFalseAlarm = if (!is.null(solP)) solP$fit,
    emptyBoot = sum(colSums(drawn$counts == 0) > 0), redrawnBoot = drawn$redrawn,
    nObs = plug$nObs + simulated, messages = notes))
}

# The findings of chartGuarantee(), one sentence each: a bound read at the
# chart's own limit (atLimit names which), runs at the cap (at the
# estimate, plug; in the replicates of the design, boot and bootP, of the
# intervals, rowsI, and of their second level), a fit of the ratios that
# misses their shape, a rare category of the reference (design-rare.R).
.guaranteeNotes <- function(atLimit, plug, boot, bootP, rowsI, second, b, fit, est, k, h, n) {
  notes <- character(0)
  if (length(atLimit)) {
    notes <- c(notes, sprintf(paste0(
      "so many of the design's replicates reach their target already at the ",
      "lowest limit (h = 0) that they give no usable bound for the %s; its bound is ",
      "read from the replicates at the chart's own limit h instead, as the ",
      "two-sided interval is"), .andList(atLimit)))
  }
  capped2 <- tapply(second$rows$capped > 0L, factor(second$rows$replicate, seq_len(b$nFit)), any)
  capped <- sum(boot$capped > 0L | rowsI$capped > 0L | capped2 |
                  if (is.null(bootP)) FALSE else bootP$capped > 0L)
  if (plug$capped > 0L || capped > 0L) {
    notes <- c(notes, sprintf(paste0(
      "some runs reached the cap of %d observations (%s): the ARLs there ",
      "are underestimated"), .runCap,
      .andList(c(if (plug$capped > 0L) "at the estimate",
                 if (capped > 0L) sprintf("in %d of %d bootstrap replicates",
                                          capped, b$nFit)))))
  }
  misfit <- fit$misfit
  if (isTRUE(misfit > .bootMisfitMax)) {
    notes <- c(notes, sprintf(paste0(
      "the replicates' log ratios are not close to a quadratic in their ",
      "estimate (%s%% of their variance beyond the fit and their Monte ",
      "Carlo noise), taken as noise in the quantiles; %s"),
      format(100 * misfit, digits = 2), .moreFitText(b)))
  }
  # A category with 0 to 3 counts (R/design-rare.R).
  notes <- c(notes, .rareNote(est, k, h, n, remedy = FALSE))
  notes
}
