% Written by hand in roxygen2's style; keep in step with R/kSearch.R.
\name{kSearch}
\alias{kSearch}
\title{Allowance with the quickest detection of a shift}
\description{
For every allowance \code{k} of a grid, finds with \code{\link{hSearch}}
the control limit \code{h} whose in-control ARL is \code{arl0}, then
estimates with \code{\link{getARL}} the out-of-control ARL \code{arl1}: the
delay to detection of a change from \code{p0} to \code{p1} after
\code{tau} in-control observations. The result is the \code{k} with the
least \code{arl1}.
}
\usage{
kSearch(p0, p1, arl0 = 370,
        kValues = (length(p0) - 1) * c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
        nRep = 10000, tau = 0, ..., cl = NULL, progress = interactive())
}
\arguments{
  \item{p0}{in-control category probabilities, as for \code{\link{getARL}}.}
  \item{p1}{category probabilities after the change point, as for
    \code{\link{getARL}}.}
  \item{arl0}{target in-control ARL of every chart compared: a single finite
    number \eqn{> 1} and \eqn{< 25001}.}
  \item{kValues}{the allowances to compare: a non-empty numeric vector,
    finite, \eqn{\ge 0}, without repeats, every entry below the largest
    statistic one observation can give from rest (see
    \code{\link{hSearch}}). Searched in increasing order. The default is
    explained under Details.}
  \item{nRep}{run lengths per estimate, for the searches and for
    \code{arl1}: a single whole number \eqn{\ge 1}.}
  \item{tau}{change point for \code{arl1}: a single whole number from 0 to
    25000 (see \code{\link{getARL}}).}
  \item{\dots}{arguments passed on, by name, to every \code{\link{hSearch}}:
    \code{Lh}, \code{Uh}, \code{tol}, \code{hTol}, \code{maxProbes},
    \code{maxWiden}.}
  \item{cl}{a cluster, passed to every \code{\link{getARL}} call, or
    \code{NULL} (the default: serial); see
    \code{\link{dorvik-cluster}}.}
  \item{progress}{\code{TRUE} shows one
    \code{\link[utils]{txtProgressBar}} over the grid (the searches inside
    show none); the default is to show it in interactive sessions.}
}
\details{
Every argument, including those passed on to \code{hSearch} for every
\code{k}, is checked before the first draw; a bad one stops with an error
that names it and says what is wrong.

\strong{The default grid.} The allowance is subtracted from the chart's
distance at every step, so its scale is the distance of one step from rest:
\eqn{(1 - p)/p} for the category observed, with mean \eqn{d - 1} over
\code{p0}, and exactly \eqn{d - 1} for every category when the
probabilities are equal. An allowance near \eqn{d - 1} cancels almost the
whole move of a typical observation: the chart resets nearly every step,
its statistic takes few values (the in-control ARL then jumps in steps, see
\code{\link{hSearch}}), and it reacts to a shift only when the shift has
already pushed single observations far out; with equal probabilities an
allowance of \eqn{d - 1} or more never lets the chart leave 0. Useful
allowances therefore lie well below \eqn{d - 1}; in trial runs (\eqn{d = 5},
\code{tau = 100}) the best
allowance for moderate to large shifts lay between about 1 and 10 percent of
\eqn{d - 1}, smaller for smaller shifts. The default grid spans 1 to 50
percent of \eqn{d - 1}, denser at the small end. With \code{tau = 0} (a
shift present from the first observation) the smallest allowances tend to
win; a positive \code{tau} gives the chart time to settle and is closer to
a shift that arrives during monitoring.

\code{k = 0} is accepted, but the chart then never shrinks its sums: its
statistic compares all observations since the start, its in-control run
lengths are very skewed, and an ARL alone describes them poorly.

Errors of a search (an unreachable target) or of \code{getARL} stop
\code{kSearch} with the \code{k} named. Searches that could not hit the
target exactly, and \code{arl1} estimates with capped runs, are reported
in one warning at the end and in the history.

\code{arl1} is an estimate with standard error \code{SE1}; where the
\code{arl1} of two allowances differ by less than a few standard errors,
the choice between them is not decided by the simulation.
}
\value{
An object of class \code{"dorvikKSearch"}, a list with components
  \item{k, h, arl0, arl1}{the allowance with the least \code{arl1}, its
    control limit, its in-control ARL estimate and its out-of-control ARL;
    \code{SE1} is the standard error of \code{arl1}.}
  \item{history}{a data frame with one row per allowance, sorted by
    \code{k}: \code{k}, \code{h}, \code{arl0}, \code{arl1}, \code{SE1},
    \code{exact} (the search hit its tolerance) and \code{capped1} (runs of
    the \code{arl1} estimate that reached the cap).}
  \item{searches}{the \code{\link{hSearch}} result for every allowance, in
    the order of \code{history}.}
  \item{target, p0, p1, nRep, tau}{the inputs used.}
  \item{message}{\code{NA}, or the text of the warning given.}
  \item{nObs}{observations simulated: those of the searches plus those of
    the accepted \code{arl1} runs (\code{tau} in-control observations and
    the run length each).}
  \item{probeWarnings}{the distinct warnings of \code{getARL} muffled.}
It has methods for \code{\link[=print.dorvikKSearch]{print}} (the library's
kSearch report) and \code{\link[=plot.dorvikKSearch]{plot}}.
}
\seealso{\code{\link{hSearch}}, \code{\link{getARL}}}
\examples{
set.seed(1)
p0 <- rep(0.25, 4)
p1 <- c(0.45, 0.2, 0.2, 0.15)
res <- kSearch(p0, p1, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 100,
               tau = 10, progress = FALSE)
res
res$history
plot(res)
}
\keyword{design}
