# Internal argument checks. Each one stops with a message that names the
# argument and says what is wrong (call. = FALSE, so the message stands on its
# own), and otherwise returns the value in the type the entry points want.
# None of them touches the random-number generator.
#
#   .checkNumber(x, name, lower = -Inf, upper = Inf,
#               lowerInclusive = TRUE, upperInclusive = TRUE)
#       a single finite number in the range; returned as double.
#   .checkWhole(x, name, lower = -.Machine$integer.max,
#              upper = .Machine$integer.max)
#       a single whole number in [lower, upper]; returned as integer.
#   .checkProb(p, name, allowZero = FALSE)
#       a probability vector: numeric, length >= 2, finite, every entry > 0
#       (>= 0 with allowZero = TRUE), summing to 1 within 1e-7; returned as
#       double without attributes, as the native code takes it (category
#       names are read before it and put back on results: model-names.R).
#   .checkSameLength(x, y, name, nameY)
#       length(x) == length(y); the message names x (`name`) and y; returns x.
#   .checkNumbers(x, name, lower = -Inf)
#       a non-empty numeric vector, finite, every entry >= lower; returned
#       as double without attributes.
#   .checkFlag(x, name)
#       a single TRUE or FALSE; returned as logical.
#   .checkAllowance(k, p0, name, index = FALSE, n = 1L, data = FALSE)
#       every allowance in k below n (1 - min(p0)) / min(p0), the largest
#       statistic one time point of n observations can give from rest (p0
#       checked already; data = TRUE says n is the largest sample of data);
#       index = TRUE names the first entry refused. Returns k.
#
# The constants they check against (.runCap, .maxTau) are in model-constants.R.

# The length of the blocks in which a long vector is checked (so that a
# check takes a few MB, not several copies of the data).
.checkBlock <- 1048576

# The longest run the design functions simulate (their argument maxRL): a
# whole number from 2 on; returned as integer.
.checkMaxRL <- function(maxRL) {
  .checkWhole(maxRL, "maxRL", lower = 2, upper = .Machine$integer.max - 1)
}

# Stops with "'name' must <what>; got <description of x>".
.refuse <- function(name, what, x) {
  stop(sprintf("'%s' must %s; got %s", name, what, .describe(x)), call. = FALSE)
}

# A short description of a value for an error message.
.describe <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.data.frame(x)) {
    return(sprintf("a data frame with %s and %s", .count(nrow(x), "row"),
                   .count(ncol(x), "column")))
  }
  if (is.atomic(x) && is.matrix(x)) {
    return(sprintf("a %d x %d %s matrix", nrow(x), ncol(x), typeof(x)))
  }
  # "an integer vector", "a double vector"
  a <- function(type) paste(if (grepl("^[aeiou]", type)) "an" else "a", type)
  if (!is.atomic(x)) return(sprintf("an object of class \"%s\"", class(x)[1L]))
  type <- if (is.factor(x)) "factor" else typeof(x)
  if (length(x) == 0L) return(sprintf("an empty %s vector", type))
  if (length(x) > 1L) return(sprintf("%s vector of length %d", a(type), length(x)))
  if (is.factor(x)) x <- as.character(x)
  value <- if (is.character(x) && !is.na(x)) {
    dQuote(x, FALSE)
  } else {
    .numberText(x)
  }
  sprintf("%s %s", type, value)
}

# A number as text with as many digits as it takes to tell it from its
# neighbours (up to 17), so that 10 + 1e-14 does not read as 10.
.numberText <- function(x) {
  if (!is.double(x) || !is.finite(x)) return(format(x))
  for (digits in 15:16) {
    text <- format(x, digits = digits)
    if (as.double(text) == x) return(text)
  }
  format(x, digits = 17)
}

.rangeText <- function(lower, upper, lowerInclusive, upperInclusive) {
  parts <- character()
  if (lower > -Inf) parts <- c(parts, paste(if (lowerInclusive) ">=" else ">", format(lower, digits = 15)))
  if (upper < Inf) parts <- c(parts, paste(if (upperInclusive) "<=" else "<", format(upper, digits = 15)))
  if (length(parts) == 0L) "" else paste0(" ", paste(parts, collapse = " and "))
}

.checkNumber <- function(x, name, lower = -Inf, upper = Inf,
                        lowerInclusive = TRUE, upperInclusive = TRUE) {
  what <- paste0("be a single finite number",
                 .rangeText(lower, upper, lowerInclusive, upperInclusive))
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x)) .refuse(name, what, x)
  ok <- (if (lowerInclusive) x >= lower else x > lower) &&
    (if (upperInclusive) x <= upper else x < upper)
  if (!ok) .refuse(name, what, x)
  as.double(x)
}

.checkWhole <- function(x, name, lower = -.Machine$integer.max,
                       upper = .Machine$integer.max) {
  what <- sprintf("be a single whole number from %s to %s",
                  format(lower, digits = 15), format(upper, digits = 15))
  if (!is.numeric(x) || length(x) != 1L || !is.finite(x) || x != round(x) ||
      x < lower || x > upper) {
    .refuse(name, what, x)
  }
  as.integer(x)
}

.checkProb <- function(p, name, allowZero = FALSE) {
  entries <- if (allowZero) "every entry >= 0" else "every entry > 0"
  if (!is.numeric(p) || length(p) < 2L) {
    .refuse(name, "be a numeric vector of at least two probabilities", p)
  }
  if (!all(is.finite(p))) {
    bad <- p[!is.finite(p)][1L]
    stop(sprintf("'%s' must contain finite probabilities only; entry %d is %s",
                 name, which(!is.finite(p))[1L], format(bad)), call. = FALSE)
  }
  bad <- if (allowZero) which(p < 0) else which(p <= 0)
  if (length(bad) > 0L) {
    stop(sprintf("'%s' must have %s%s; entry %d is %s", name, entries,
                 if (allowZero) "" else " (a zero makes the chart's statistic undefined)",
                 bad[1L], format(p[bad[1L]], digits = 15)), call. = FALSE)
  }
  total <- sum(p)
  if (abs(total - 1) > 1e-7) {
    stop(sprintf("'%s' must sum to 1 (within 1e-7); its sum is %s", name,
                 format(total, digits = 15)), call. = FALSE)
  }
  as.double(p)
}

.checkSameLength <- function(x, y, name, nameY) {
  if (length(x) != length(y)) {
    stop(sprintf("'%s' must have the same length as '%s' (%d); got length %d",
                 name, nameY, length(y), length(x)), call. = FALSE)
  }
  x
}

.checkNumbers <- function(x, name, lower = -Inf) {
  what <- paste0("be a non-empty numeric vector of finite numbers",
                 if (lower > -Inf) paste0(" >= ", format(lower, digits = 15)) else "")
  if (!is.numeric(x) || length(x) == 0L) .refuse(name, what, x)
  if (!all(is.finite(x))) {
    i <- which(!is.finite(x))[1L]
    stop(sprintf("'%s' must contain finite numbers only; entry %d is %s",
                 name, i, format(x[i])), call. = FALSE)
  }
  if (any(x < lower)) {
    i <- which(x < lower)[1L]
    stop(sprintf("'%s' must have every entry >= %s; entry %d is %s", name,
                 format(lower, digits = 15), i, format(x[i], digits = 15)),
         call. = FALSE)
  }
  as.double(x)
}

.checkFlag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    .refuse(name, "be TRUE or FALSE", x)
  }
  x
}

# The largest statistic one observation can give from rest is
# (1 - p) / p for the least likely category; an allowance at or above it
# resets the chart at every step, so that it never signals.
.checkAllowance <- function(k, p0, name, index = FALSE, n = 1L, data = FALSE) {
  kMax <- n * (1 - min(p0)) / min(p0)
  bad <- which(k >= kMax)
  if (length(bad) > 0L) {
    got <- if (index) {
      sprintf("entry %d is %s", bad[1L], .numberText(k[bad[1L]]))
    } else {
      paste("got", .numberText(k[bad[1L]]))
    }
    what <- if (data) {
      sprintf(paste0("a time point of the data can give from rest (n (1 - p) / p ",
                     "for the least likely category of 'p0', with n = %d the ",
                     "largest sample in the data)"), as.integer(n))
    } else if (n == 1L) {
      "one observation can give from rest ((1 - p) / p for the least likely category of 'p0')"
    } else {
      sprintf(paste0("a sample of n = %d can give from rest (n (1 - p) / p ",
                     "for the least likely category of 'p0')"), n)
    }
    stop(sprintf(paste0(
      "'%s' must %s below %s, the largest statistic %s; ",
      "with an allowance at or above it the chart resets at every step and ",
      "never signals; %s"), name, if (index) "have every entry" else "be",
      .numberText(kMax), what, got), call. = FALSE)
  }
  invisible(k)
}

# Change points below the cap maxRL: every run ends by maxRL time points,
# so from there on no run would be simulated past the change point.
.checkTauBelowCap <- function(tau, maxRL, name = "tau") {
  if (any(tau >= maxRL)) {
    stop(sprintf("'%s' must be below 'maxRL' = %d, where every run ends; got %d",
                 name, maxRL, tau[tau >= maxRL][1L]), call. = FALSE)
  }
  invisible(tau)
}
