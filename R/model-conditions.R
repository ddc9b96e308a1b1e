# Conditions and findings of the searches: the errors that are a search's
# own answer (an unreachable target, no usable allowance), and the findings
# a result carries one by one and warns one warning each.

# The error of a search whose target cannot be reached: an error of class
# "dorvikUnreachable", so that callers that can carry on without this one
# search (kSearch() over allowances, the bootstrap over replicates) catch
# this condition and no other. atStart: the ARL is above the target already
# at the lowest h (every h would do), rather than below it at the highest.
.unreachable <- function(message, atStart = FALSE) {
  stop(structure(class = c("dorvikUnreachable", "error", "condition"),
                 list(message = message, call = NULL, atStart = atStart)))
}

# The error of a grid without a usable allowance: of class
# "dorvikNoAllowance", the search's own answer, not a stop half-way.
.noAllowance <- function(message) {
  stop(structure(class = c("dorvikNoAllowance", "error", "condition"),
                 list(message = message, call = NULL)))
}

.joinMessages <- function(message) {
  if (length(message) > 0L) paste(message, collapse = "; ") else NA_character_
}

# A search's findings: in the result one by one (messages), warned one
# warning each, so that each reads as a sentence.
.warnEach <- function(res) {
  for (m in res$messages) warning(m, call. = FALSE)
}

# An argument given by its old name: the value of `old` if it was given
# (oldGiven), with a warning of class "deprecatedWarning" that names the new
# one; otherwise the value of `new`. The old names work for one release.
.renamedArg <- function(fn, old, new, oldValue, newValue, oldGiven, newGiven) {
  if (!oldGiven) return(newValue)
  if (newGiven) {
    stop(sprintf("give '%s' only (its old name '%s' as well is one too many)", new, old),
         call. = FALSE)
  }
  warning(structure(class = c("deprecatedWarning", "warning", "condition"), list(
    message = sprintf("%s(%s =) is now %s(%s =); the old name will be removed in the next release",
                      fn, old, fn, new), call = NULL)))
  oldValue
}
