# For the benches that set this build against a baseline build, each in R
# processes of its own (sourced from the repository's root:
# source(file.path("bench", "builds.R"))).
#
# runIn(lib, child, input): child(input) in a fresh Rscript session whose
# library is lib (child is sent as its source, input and the value through
# files); returns the value.
# alternate(rounds, baseLib, thisLib, child, input): rounds of one session
# per build, the build that starts a round taking turns, so that a change
# of the machine's load falls on both; list(base, this) of the rounds'
# values.
runIn <- function(lib, child, input) {
  script <- tempfile(fileext = ".R")
  inputFile <- tempfile(fileext = ".rds")
  result <- tempfile(fileext = ".rds")
  saveRDS(input, inputFile)
  writeLines(c(paste("child <-", paste(deparse(child), collapse = "\n")),
               sprintf("saveRDS(child(readRDS(%s)), %s)", deparse(inputFile),
                       deparse(result))), script)
  env <- sprintf("R_LIBS=%s", shQuote(lib))
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    env = env, stdout = FALSE)
  if (status != 0) stop("the benchmark failed in ", lib)
  readRDS(result)
}

alternate <- function(rounds, baseLib, thisLib, child, input) {
  base <- this <- vector("list", rounds)
  for (r in seq_len(rounds)) {
    if (r %% 2L == 1L) {
      base[[r]] <- runIn(baseLib, child, input)
      this[[r]] <- runIn(thisLib, child, input)
    } else {
      this[[r]] <- runIn(thisLib, child, input)
      base[[r]] <- runIn(baseLib, child, input)
    }
  }
  list(base = base, this = this)
}
