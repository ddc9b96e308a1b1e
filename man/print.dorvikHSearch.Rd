% Written by hand in roxygen2's style; keep in step with R/methods-search.R.
\name{print.dorvikHSearch}
\alias{print.dorvikHSearch}
\alias{plot.dorvikHSearch}
\alias{print.dorvikAdjustedSearch}
\alias{plot.dorvikAdjustedSearch}
\alias{print.dorvikKSearch}
\alias{plot.dorvikKSearch}
\title{Reports and plots of the searches}
\description{
Methods for the results of \code{\link{hSearch}} and \code{\link{kSearch}}:
\code{print} shows the library's hSearch or kSearch report, \code{plot}
draws the search.
}
\usage{
\method{print}{dorvikHSearch}(x, ...)

\method{plot}{dorvikHSearch}(x, main = "hSearch: in-control ARL against h",
     xlab = "h", ylab = "in-control ARL (log scale)", ...)

\method{print}{dorvikAdjustedSearch}(x, ...)

\method{plot}{dorvikAdjustedSearch}(x, main = "hSearch: in-control ARL against h",
     xlab = "h", ylab = "in-control ARL (log scale)", ...)

\method{print}{dorvikKSearch}(x, ...)

\method{plot}{dorvikKSearch}(x, main = NULL, xlab = "k",
     ylab = "ARL (log scale)", ...)
}
\arguments{
  \item{x}{a result of \code{\link{hSearch}} or \code{\link{kSearch}}.}
  \item{main, xlab, ylab}{title and axis labels. The kSearch plot's
    default title names what its points are: the out-of-control ARL, or
    with \code{delay = "steady"} the steady-state delay (so do its
    legend's entries).}
  \item{\dots}{passed to \code{\link[graphics]{plot.default}} by
    \code{plot}; ignored by \code{print}.}
}
\details{
\code{print} writes the library's report of the result and its history:
the hSearch report (\code{h}, \code{arl0}, \code{Lh}, \code{Uh} and the
probes \code{(h, arl0)} in the order probed) or the kSearch report
(\code{k}, \code{h}, \code{arl0}, \code{arl1} and the rows
\code{(k, h, arl0, arl1)} of the history, sorted by \code{k}). The text is
made by the library's own report code, byte for byte what its report
printers \code{printhResults} and \code{printkResults} write for the same
values, and written through R's output, so that \code{\link{sink}},
\code{\link{capture.output}}, knitr and GUI consoles get it; a value that
is missing (\code{h} of an interrupted search) or not finite is written as
R writes it (\code{NA}, \code{NaN}, \code{Inf}) where the library's printer
writes C's \code{nan} or \code{inf}. After the report come the standard
errors it has no room for (of \code{arl0} at the returned \code{h} and at
every level of the history for \code{hSearch}; of \code{arl0} and
\code{arl1} for the best and for every allowance for \code{kSearch}), and
for an interrupted or partial result a note saying what is missing. A
false-alarm design (\code{within}, \code{alpha}) says what it achieved:
\eqn{P(RL \le within)}{P(RL <= within)} at the returned \code{h} with its
standard error, against \code{alpha} (the report's \code{arl0} is only a
lower bound there). Where
a \code{kSearch} result comes from fresh runs of the allowance picked
(\code{fresh}), a note says so: its results then differ from that
allowance's row of the history, the runs it was chosen on. Whether
a search hit its target exactly is not part of the report; see the
result's \code{exact}, \code{status} and \code{messages}. For an
adjusted design (\code{hSearch(reference = )}, class
\code{"dorvikAdjustedSearch"}) the report is followed by the adjusted and
the plug-in limit and what the bootstrap gave, in place of the standard
errors: the in-control ARL each limit gives at the estimate, and the raised
target the adjusted one had to meet there (the target times the
bootstrap's ratio); its \code{plot} draws two panels, the curve at the estimate with
both limits and the replicates' needed in-control ARL (an adjusted
false-alarm design is drawn as a false-alarm search).

\code{plot} of an \code{hSearch} result draws the search's in-control
curve (see \code{\link{arlCurve}}) against \code{h} on a logarithmic
scale, as the step function it is, with its pointwise 95\% band; ticks
along the bottom mark the levels the runs were continued to; the target is
a dashed horizontal line, the returned \code{h} a dotted vertical line with
its estimate as a point, and a true step across the target is marked at the
ARL below it. The curve rises from the lower left, so the legend sits in
the upper left, in headroom kept free for it. An interrupted search (no
\code{h}) is drawn up to the last level it reached. \code{plot} of a
\code{kSearch} result draws \code{arl1} against \code{k} on a logarithmic
scale with 95\% error bars, the best allowance circled, and at each
\code{k} the in-control ARL of its \code{h} (triangles) against the target
\code{arl0} (a dashed line); allowances whose in-control ARL jumps past
the target (true steps) are drawn hollow, those that cannot reach it are
marked with a cross along the bottom. Its legend sits above the plotting
region. Both use base graphics.
}
\value{\code{x}, invisibly.}
\seealso{\code{\link{hSearch}}, \code{\link{kSearch}}}
\examples{
set.seed(2)
hs <- hSearch(k = 1, p0 = rep(0.25, 4), arl0 = 50, nRep = 200,
              progress = FALSE)
print(hs)
plot(hs)

set.seed(1)
ks <- kSearch(rep(0.25, 4), c(0.45, 0.2, 0.2, 0.15), arl0 = 40,
              kValues = c(0.1, 0.3, 0.9), nRep = 300, tau = 10, progress = FALSE)
print(ks)
plot(ks)
}
\keyword{print}
\keyword{hplot}
