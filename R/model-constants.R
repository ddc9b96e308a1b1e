# The package's constants, each defined once.
#
# .runCap: the default cap (the design functions' maxRL): a run that has
#   not signalled after 25001 time points ends there and counts as 25001;
#   the fixed cap of the getARL entry point. The exported functions write
#   the same number as their default maxRL = 25001, where their help pages
#   show it; a test keeps the two in step.
# .maxTau: the largest change point accepted.
# .discardLimit, .giveUpStored: the give-up of an estimate with a change
#   point, as the entry point does it: once more than .discardLimit runs
#   have ended before the change point while fewer than .giveUpStored run
#   lengths are stored, the estimate stops.
.runCap <- 25001L
.maxTau <- 25000L
.discardLimit <- 500000L
.giveUpStored <- 19L

# The cap of a result or search (one made before maxRL existed: .runCap),
# and its observations per time point (one made before n existed: 1).
.capOf <- function(x) if (is.null(x$maxRL)) .runCap else x$maxRL
.sizeOf <- function(x) if (is.null(x$n)) 1L else x$n
