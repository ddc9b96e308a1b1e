# print(), summary() and as.data.frame() for chartGuarantee() results;
# documented in man/chartGuarantee.Rd.

print.dorvikGuarantee <- function(x, digits = 4L, ...) {
  digits <- .checkDigits(digits)
  f <- function(v) format(v, digits = digits)
  pct <- paste0(format(100 * x$coverage), "%")
  cat(sprintf("Guarantee of the chart h = %s, k = %s, p0 estimated from a reference of %s%s\n",
              f(x$h), f(x$k), .count(x$m, "observation"),
              if (x$pseudo > 0) sprintf(" (pseudo-count %s)", format(x$pseudo)) else ""))
  a <- x$arl0
  cat(sprintf("  in-control ARL at the estimate (plug-in): %s (SE %s)\n",
              f(a[["estimate"]]), format(x$SE, digits = 3)))
  # A bound of 1 (an ARL is at least 1, a probability at most 1) says
  # nothing; the print says so rather than quote it as a guarantee.
  if (isTRUE(a[["bound"]] <= 1)) {
    .guaranteeLine(sprintf(paste0(
      "no lower bound above 1 for the true in-control ARL with probability ",
      "about %s: the bound is 1, so it says nothing"), format(x$coverage)))
  } else {
    cat(sprintf("  true in-control ARL >= %s with probability about %s over the reference\n",
                f(a[["bound"]]), format(x$coverage)))
  }
  .guaranteeLine(sprintf("two-sided %s interval for the true in-control ARL: %s to %s%s",
                         pct, f(a[["lower"]]), f(a[["upper"]]),
                         .heldText(x$heldInterval)))
  if (!is.null(x$within)) {
    p <- x$falseAlarm
    cat(sprintf("  P(RL <= %d) at the estimate (plug-in): %s (SE %s)\n", x$within,
                f(p[["estimate"]]), format(x$SEFalseAlarm, digits = 3)))
    if (identical(f(p[["bound"]]), "1")) {
      .guaranteeLine(sprintf(paste0(
        "no upper bound below 1 for the true P(RL <= %d) with probability ",
        "about %s: the bound is 1 to %d digits, so it says nothing"),
        x$within, format(x$coverage), digits))
    } else {
      cat(sprintf("  true P(RL <= %d) <= %s with probability about %s over the reference\n",
                  x$within, f(p[["bound"]]), format(x$coverage)))
    }
    .guaranteeLine(sprintf("two-sided %s interval for the true P(RL <= %d): %s to %s%s",
                           pct, x$within, f(p[["lower"]]), f(p[["upper"]]),
                           .heldText(x$heldIntervalFalseAlarm)))
  }
  invisible(x)
}

# A line of the guarantee's print, wrapped under its indent.
.guaranteeLine <- function(text) {
  writeLines(strwrap(text, width = getOption("width"), indent = 2L, exdent = 4L))
}

# Which end of a two-sided interval was moved to the one-sided bound (the
# interval's own replicates put it on the bound's far side): said, so that
# an end equal to the bound is not read as a reading of its own.
.heldText <- function(held) {
  if (is.null(held) || !any(held)) return("")
  said <- c(if (held[["lower"]]) "its lower end lowered to the one-sided bound: the interval's own replicates put it higher",
            if (held[["upper"]]) "its upper end raised to the one-sided bound: the interval's own replicates put it lower")
  paste0(" (", paste(said, collapse = "; "), ")")
}

summary.dorvikGuarantee <- function(object, ...) {
  .newResult("summary.dorvikGuarantee", list(guarantee = object, table = as.data.frame(object),
                 ratio = object$ratio, ratioFalseAlarm = object$ratioFalseAlarm,
                 ratioInterval = object$ratioInterval,
                 ratioIntervalFalseAlarm = object$ratioIntervalFalseAlarm,
                 ratioIntervalPlain = object$ratioIntervalPlain,
                 fit = object$fit[c("R2", "residualSD", "noiseSD", "misfit")],
                 boot = c(nBoot = object$nBoot, nFit = object$nFit,
                          nRepBoot = object$nRepBoot, empty = object$emptyBoot,
                          redrawn = object$redrawnBoot),
                 nObs = object$nObs))
}

print.summary.dorvikGuarantee <- function(x, digits = 4L, ...) {
  digits <- .checkDigits(digits)
  print.dorvikGuarantee(x$guarantee, digits = digits)
  g <- x$guarantee
  pct <- function(l) paste0(format(100 * l, trim = TRUE), "%")
  levels <- c((1 - g$coverage) / 2, g$coverage, (1 + g$coverage) / 2)
  cat(sprintf(paste0("\n%d bootstrap references from the estimate, %d simulated with ",
                     "%d runs each (and %d at the estimate)\n"),
              g$nBoot, g$nFit, g$nRepBoot, g$nRep))
  cat("ARL needed at the estimate over the chart's ARL there, in the replicates at their",
      paste(pct(levels), collapse = ", "), "points:",
      paste(format(x$ratio[c("lower", "bound", "upper")], digits = 3), collapse = ", "), "\n")
  if (!is.null(x$ratioFalseAlarm)) {
    cat(sprintf("the same for P(RL <= %d), in the scale -log(1 - P): %s\n", g$within,
                paste(format(x$ratioFalseAlarm[c("lower", "bound", "upper")], digits = 3),
                      collapse = ", ")))
  }
  if (!is.null(x$ratioInterval)) {
    cat("at the chart's limit, a replicate's ARL with its own data over the one with the",
        "estimate's, at the", paste(pct(levels[c(1L, 3L)]), collapse = " and "),
        "points (the two-sided interval):",
        paste(format(x$ratioInterval, digits = 3), collapse = ", "), "\n")
  }
  if (!is.null(x$ratioIntervalFalseAlarm)) {
    cat(sprintf("the same for P(RL <= %d), in the scale -log(1 - P): %s\n", g$within,
                paste(format(x$ratioIntervalFalseAlarm, digits = 3), collapse = ", ")))
  }
  if (!is.null(x$ratioIntervalPlain)) {
    cat(sprintf(paste0("(studentised by %d second-level replicates; the plain ratios' points: %s; ",
                       "a replicate's scale over the estimate's from %s to %s)\n"),
                nrow(g$bootSecond), paste(format(x$ratioIntervalPlain, digits = 3), collapse = ", "),
                format(min(g$student$scale), digits = 2), format(max(g$student$scale), digits = 2)))
  }
  if (!is.na(x$fit$residualSD)) {
    cat(sprintf(paste0("log ratio fitted on the estimate: R-squared %s, residual SD %s ",
                       "(Monte Carlo noise about %s)\n"),
                format(x$fit$R2, digits = 3), format(x$fit$residualSD, digits = 2),
                format(x$fit$noiseSD, digits = 2)))
  }
  extra <- c(if (x$boot[["redrawn"]] > 0) sprintf("%d drawn again (no chart from them)", x$boot[["redrawn"]]),
             if (x$boot[["empty"]] > 0) sprintf("%d with an empty category", x$boot[["empty"]]))
  if (length(extra)) cat(sprintf("bootstrap references: %s\n", paste(extra, collapse = ", ")))
  cat(sprintf("observations simulated: %s\n", format(x$nObs, big.mark = ",", scientific = FALSE)))
  invisible(x)
}

# One row per quantity: the plug-in estimate, the one-sided bound at
# `coverage` (lower for the ARL, upper for the probability) and the
# two-sided interval.
as.data.frame.dorvikGuarantee <- function(x, row.names = NULL, optional = FALSE, ...) {
  rows <- list(data.frame(quantity = "ARL", estimate = x$arl0[["estimate"]],
                          SE = x$SE, bound = x$arl0[["bound"]], side = "lower",
                          lower = x$arl0[["lower"]], upper = x$arl0[["upper"]],
                          stringsAsFactors = FALSE))
  if (!is.null(x$within)) {
    rows[[2L]] <- data.frame(quantity = sprintf("P(RL <= %d)", x$within),
                             estimate = x$falseAlarm[["estimate"]], SE = x$SEFalseAlarm,
                             bound = x$falseAlarm[["bound"]], side = "upper",
                             lower = x$falseAlarm[["lower"]],
                             upper = x$falseAlarm[["upper"]], stringsAsFactors = FALSE)
  }
  out <- do.call(rbind, rows)
  out$coverage <- x$coverage
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}
