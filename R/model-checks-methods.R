# Checks of the methods' own arguments (print digits, confidence levels,
# targets, plot limits, colours), in the manner of model-checks.R: each stops
# with a message naming the argument, and returns the value to use.

.checkDigits <- function(digits, name = "digits") {
  .checkWhole(digits, name, lower = 1, upper = 22)
}

# A confidence level strictly between 0 and 1.
.checkLevel <- function(level, name = "level") {
  .checkNumber(level, name, lower = 0, upper = 1, lowerInclusive = FALSE,
              upperInclusive = FALSE)
}

# NULL (no target) or a single finite ARL > 0.
.checkTarget <- function(target, name = "target") {
  if (is.null(target)) return(NULL)
  .checkNumber(target, name, lower = 0, lowerInclusive = FALSE)
}

# NULL (the method's choice) or two finite increasing numbers.
.checkRange <- function(r, name) {
  if (is.null(r)) return(NULL)
  if (!is.numeric(r) || length(r) != 2L || !all(is.finite(r)) || r[1L] >= r[2L]) {
    .refuse(name, "be NULL or two finite increasing numbers", r)
  }
  as.double(r)
}

# NULL (the default colours) or colours R knows, as many as one of the
# lengths n.
.checkColours <- function(col, name, n = 1L) {
  if (is.null(col)) return(NULL)
  n <- unique(n)
  what <- sprintf("be NULL or %s (names, \"#RRGGBB\" or numbers)",
                  if (identical(n, 1L)) "a colour" else
                    paste(paste(n, collapse = " or "), "colours"))
  if (!(is.character(col) || is.numeric(col)) || !length(col) %in% n || anyNA(col)) {
    .refuse(name, what, col)
  }
  ok <- vapply(seq_along(col), function(i) {
    !inherits(tryCatch(grDevices::col2rgb(col[i]), error = identity), "error")
  }, logical(1))
  if (!all(ok)) {
    i <- which(!ok)[1L]
    stop(sprintf("'%s' must %s; entry %d (%s) is not a colour", name,
                 sub("^be NULL or ", "be ", what), i, format(col[i])), call. = FALSE)
  }
  col
}
