# The default of the `progress` argument of the package's long-running
# functions (hSearch(), kSearch()):
#
#   .progressDefault()
#       TRUE when a text progress bar can be seen and nothing else is hurt
#       by it: an interactive session, not inside knitr (a document knitted
#       from an interactive session would otherwise get the bar's lines),
#       R's output not diverted by sink() or capture.output(), and the
#       output is a terminal or the console of an R GUI (RStudio, Rgui,
#       R.app), which show the bar in place; FALSE otherwise.
#
# The arguments are the facts it looks at, to be replaced in tests only.
.progressDefault <- function(interactive = base::interactive(),
                             knitting = isTRUE(getOption("knitr.in.progress")),
                             sinks = sink.number(),
                             terminal = isatty(stdout()),
                             gui = .Platform$GUI) {
  interactive && !knitting && sinks == 0L &&
    (terminal || gui %in% c("RStudio", "Rgui", "AQUA"))
}

# The exported, documented form of that default (man/dorvikProgress.Rd).
dorvikProgress <- function() .progressDefault()

# A progress bar over the climb, moving with the work done: a search has
# simulated about nRep x ARL(level) observations, so the share of the work
# is the ARL reached over the target. Or nothing.
.searchBar <- function(progress, target, steps = 1L) {
  if (!progress) return(list(update = NULL, close = function() invisible()))
  pb <- utils::txtProgressBar(min = 0, max = 1, style = 3)
  shown <- 0
  list(update = function(A, step = 1L) {
         frac <- min(1, max(A, 0) / target)
         # Never backwards (a level's ARL can fall short of the work shown
         # while it was reached).
         shown <<- max(shown, (step - 1 + frac) / steps)
         utils::setTxtProgressBar(pb, shown)
       },
       close = function() close(pb))
}
