# summary() of hSearch() and kSearch() results: what was asked, what was
# found with its precision, how it ended and what it cost. Help page:
# man/summary.dorvikHSearch.Rd.

summary.dorvikHSearch <- function(object, level = 0.95, ...) {
  ci <- if (is.finite(object$arl0)) {
    .arlInterval(object$arl0, object$SE, level, "arl0")
  } else {
    .arlInterval(NA_real_, NA_real_, level, "arl0")
  }
  # The in-control run-length distribution at h, where the curve gives it.
  rl <- if (is.finite(object$h) && !is.null(object$curve$paths)) {
    runLengths(object)
  }
  # (a search stopped before it found h has no false-alarm fields)
  alarm <- if (inherits(object, "dorvikAlarmSearch") && !.stoppedEarly(object)) {
    list(within = object$within, alpha = object$alpha, P = object$falseAlarm,
         SE = object$falseAlarmSE)
  }
  .newResult("summary.dorvikHSearch", list(
    k = object$k, d = .nCat(object$p0), n = object$n, nRep = object$nRep,
    target = object$target, alarm = alarm, h = object$h,
    periods = if (.isSchedule(object$p0)) object$p0$periods,
    piece = c(object$Lh, object$Uh), arl0 = object$arl0, SE = object$SE,
    interval = ci, level = level, status = object$status,
    messages = object$messages,
    # A case mix's profiles, as the other results on one say them.
    mix = if (.isMix(object$p0)) paste0(.mixWords(object$p0), .mixWeighting(object$p0)),
    levels = max(nrow(object$history) - is.finite(object$h), 0L),
    nObs = object$nObs,
    cost = object$nObs / object$arl0 / object$nRep,
    quantiles = if (!is.null(rl)) quantile(rl, c(0.05, 0.25, 0.5), level = level),
    first = if (!is.null(rl)) mean(rl$lengths <= 1),
    step = .stepText(object),
    method = .methodWords(object), cycles = identical(object$method, "cycles")))
}

print.summary.dorvikHSearch <- function(x, digits = 4L, ...) {
  cat(sprintf("Search for h: k = %s, d = %d%s, %s%s\n",
              format(x$k, digits = digits), x$d,
              if (x$n > 1L) sprintf(", n = %d per time point", x$n) else "",
              if (isTRUE(x$cycles)) sprintf("nRep = %d on renewal cycles", x$nRep) else
                sprintf("%d in-control runs", x$nRep),
              if (is.null(x$mix)) "" else x$mix))
  if (is.null(x$alarm)) {
    cat(sprintf("Target: in-control ARL arl0 = %s\n", format(x$target)))
  } else {
    cat(sprintf("Target: P(RL <= %s) <= %s in control%s\n",
                format(x$alarm$within), format(x$alarm$alpha),
                if (is.null(x$periods)) "" else
                  sprintf(", on a schedule of %d time points", x$periods)))
  }
  cat(sprintf("Status: %s\n", x$status))
  if (is.finite(x$h)) {
    if (isTRUE(x$cycles)) {
      cat(sprintf(paste0("h = %s (the first point of the cycles' grid where the estimate ",
                         "reaches the target; the point below, %s, falls short)\n"),
                  format(x$h, digits = 7), format(x$piece[1L], digits = 7)))
    } else {
      cat(sprintf("h = %s (every h in [%s, %s) has the same estimate)\n",
                  format(x$h, digits = 7), format(x$piece[1L], digits = 7),
                  format(x$piece[2L], digits = 7)))
    }
    if (is.null(x$alarm)) {
      cat(sprintf("arl0 = %s (SE %s), %s interval %s to %s\n",
                  format(x$arl0, digits = digits), format(x$SE, digits = digits),
                  sprintf("%g%%", 100 * x$level),
                  format(x$interval[1L], digits = digits),
                  format(x$interval[2L], digits = digits)))
    } else {
      # The runs stop after the window: their ARL is only a lower bound.
      cat(sprintf("arl0 >= %s (the mean run length cut at %s time points)\n",
                  format(x$arl0, digits = digits), format(x$alarm$within + 1)))
    }
    if (!is.null(x$alarm)) {
      cat(sprintf("P(RL <= %s) = %s (SE %s)\n", format(x$alarm$within),
                  format(x$alarm$P, digits = digits),
                  format(x$alarm$SE, digits = digits)))
    }
    if (!is.null(x$quantiles)) {
      q <- x$quantiles
      # A quantile at the runs' cap is only a lower bound.
      at <- function(i) paste0(if (isTRUE(q$atCap[i])) ">= " else "", format(q$quantile[i]))
      cat(sprintf(paste0("In-control run lengths at h: 5%% %s, 25%% %s, ",
                         "median %s; %s%% signal at the first time point\n"),
                  at(1L), at(2L), at(3L), format(100 * x$first, digits = 3)))
    }
  }
  cat(sprintf("%d levels; %s time points simulated%s\n",
              x$levels, format(x$nObs, big.mark = ","),
              if (is.finite(x$cost)) sprintf(" (%s x arl0 x nRep)", format(x$cost, digits = 3)) else ""))
  if (!is.null(x$step)) .writeNote("Step: ", x$step, ".")
  if (!is.null(x$method) && nzchar(x$method)) cat(x$method, "\n", sep = "")
.printNotes(x)
  invisible(x)
}

summary.dorvikKSearch <- function(object, ...) {
  hist <- object$history
  best <- which(hist$k == object$k)
  .newResult("summary.dorvikKSearch", list(
    target = object$target, alarm = if (!is.null(object$within))
      list(within = object$within, alpha = object$alpha),
    d = .nCat(object$p0), p0 = object$p0, p1 = object$p1, tau = object$tau,
    delay = object$delay,
    n = object$n, nRep = object$nRep, best = hist[best, ],
    chosen = if (isTRUE(object$fresh)) object[c("k", "h", "arl0", "SE0", "arl1", "SE1")],
    table = hist[, intersect(c("k", "h", "arl0", "SE0", "falseAlarm", "arl1",
                               "SE1", "settled", "ratio", "reached", "exact"), names(hist))],
    status = object$status, messages = object$messages, nObs = object$nObs,
    adjusted = if (inherits(object, "dorvikAdjustedKSearch")) .kAdjustedNote(object),
    steps = .kStepText(object)))
}

print.summary.dorvikKSearch <- function(x, digits = 4L, ...) {
  # arl1 is the steady-state delay of a delay profile over several tau.
  cat(sprintf("Search for k: d = %d, %s%s, %d runs per allowance\n",
              x$d, if (identical(x$delay, "steady")) {
                sprintf("arl1 the steady-state delay over tau = %s",
                        paste(x$tau, collapse = ", "))
              } else sprintf("tau = %d", x$tau),
              if (x$n > 1L) sprintf(", n = %d per time point", x$n) else "",
              x$nRep))
  if (is.null(x$alarm)) {
    cat(sprintf("In control: arl0 = %s for every allowance\n", format(x$target)))
  } else {
    cat(sprintf("In control: P(RL <= %s) <= %s for every allowance\n",
                format(x$alarm$within), format(x$alarm$alpha)))
  }
  # The chart returned is the fresh runs' where there are some; the grid's
  # row of the same k is the one the choice was made on (its arl1 biased low
  # by the choice).
  line <- function(label, b, from) {
    cat(sprintf("%s: k = %s, h = %s, arl1 = %s (SE %s), arl0 %s %s%s\n", label,
                format(b$k, digits = digits), format(b$h, digits = 7),
                format(b$arl1, digits = digits), format(b$SE1, digits = digits),
                if (is.null(x$alarm)) "=" else ">=", format(b$arl0, digits = digits),
                from))
  }
  if (is.null(x$chosen)) {
    line("Best", x$best, "")
  } else {
    line("Best", x$chosen, ", from fresh runs")
    line("  in the grid", x$best, " (the runs it was chosen on)")
  }
  if (!is.null(x$adjusted)) .writeNote(sub("^Note: ", "", x$adjusted))
  if (identical(x$status, "interrupted")) cat("Interrupted: the allowances below are the ones done.\n")
  cat("\n")
  print(x$table, digits = digits, row.names = FALSE)
  cat(sprintf("\n%s time points simulated\n", format(x$nObs, big.mark = ",")))
  for (text in x$steps) .writeNote("Step: ", text, ".")
.printNotes(x)
  invisible(x)
}

# The findings of a search, a note each.
.printNotes <- function(x) {
  for (m in x$messages) writeLines(strwrap(paste("Note:", m), exdent = 2))
}
