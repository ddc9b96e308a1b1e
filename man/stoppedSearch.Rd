% Written by hand in roxygen2's style; keep in step with R/model-stopped.R.
\name{stoppedSearch}
\alias{stoppedSearch}
\title{The partial result of the last search stopped half-way}
\description{
An interrupt (Ctrl-C) or an error such as a time limit ends
\code{\link{hSearch}} or \code{\link{kSearch}} as it ends any evaluation in
R: a loop of searches stops at the first, and the condition reaches the
caller unchanged. On its way out the search keeps what it has done, and a
message says so; \code{stoppedSearch()} returns it.
}
\usage{
stoppedSearch()
}
\details{
Either keeps the class of its search (see \code{\link{hSearch}} and
\code{\link{kSearch}}). For \code{hSearch}: the levels the runs were continued to and the curve of
the runs as the stop left them, with \code{status = "interrupted"} and no
\code{h}. A search on a cluster that was stopped while its workers
continued the runs keeps the levels and their estimates but no curve
(\code{curve} is \code{NULL}): the runs live on the workers, which are
still busy with the stopped call (the next call on the cluster collects
their late replies first). For \code{kSearch}: the allowances done so far (their searches and
history rows), with \code{status = "interrupted"}; nothing is kept when the
first allowance was not done. Either has the component \code{stoppedBy}
(\code{"interrupted"} or the error's message) and \code{kept} (what was
kept, as the message said).

Only a stop half-way is kept: a search's own answer, such as a target that
cannot be reached, is an error that keeps nothing. Each stop replaces what
an earlier one kept. Within a program the partial result can be taken where
the condition is caught:
\preformatted{
res <- tryCatch(hSearch(1, rep(0.2, 5), arl0 = 5000),
                interrupt = function(e) stoppedSearch())
}
}
\value{
A \code{"dorvikHSearch"} or \code{"dorvikKSearch"} object, or \code{NULL}
when no search was stopped in this session.
}
\seealso{\code{\link{hSearch}}, \code{\link{kSearch}}}
\examples{
f <- function() {
  setTimeLimit(elapsed = 0.5, transient = TRUE)
  on.exit(setTimeLimit(elapsed = Inf))
  hSearch(1, rep(0.2, 5), arl0 = 5000, nRep = 20000, progress = FALSE)
}
set.seed(1)
try(f())
part <- stoppedSearch()
part$stoppedBy
part$history
}
\keyword{design}
