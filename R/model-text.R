# Small helpers for the package's own text (prints, notes, warnings).

# "1 observation", "2 observations", "25001 observations".
.count <- function(n, noun, plural = paste0(noun, "s")) {
  sprintf("%s %s", format(n, big.mark = "", scientific = FALSE),
          if (isTRUE(n == 1)) noun else plural)
}

# A list of values as text: "0.1", "0.1 and 0.2", "0.1, 0.2 and 0.3".
.andList <- function(items) {
  n <- length(items)
  if (n <= 1L) return(paste(items, collapse = ""))
  paste(paste(items[-n], collapse = ", "), "and", items[n])
}

# A paragraph of text wrapped to the console width, for a note in a print.
.writeNote <- function(...) {
  writeLines(strwrap(paste0(...), width = max(40L, getOption("width") - 2L)))
}

# Columns (a named list of equally long vectors) printed under their names,
# each right- or left-aligned as a whole, header included, so that one row
# and many rows line up alike.
.printColumns <- function(columns, right) {
  cells <- Map(function(name, v, r) {
    format(c(name, as.character(v)), justify = if (r) "right" else "left")
  }, names(columns), columns, right)
  rows <- do.call(paste, c(unname(cells), sep = "  "))
  writeLines(paste0(" ", sub(" +$", "", rows)))
}
