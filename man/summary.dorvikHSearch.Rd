% Written by hand in roxygen2's style; keep in step with R/methods-search-summary.R
% and R/methods-alarm-plot.R.
\name{summary.dorvikHSearch}
\alias{summary.dorvikHSearch}
\alias{print.summary.dorvikHSearch}
\alias{summary.dorvikKSearch}
\alias{print.summary.dorvikKSearch}
\alias{plot.dorvikAlarmSearch}
\title{Summaries of the searches, and the plot of a false-alarm search}
\description{
\code{summary} of an \code{\link{hSearch}} or \code{\link{kSearch}} result
states the target, the result with its precision, how the search ended and
what it cost. \code{plot} of an \code{hSearch} on a false-alarm probability
(\code{within}, \code{alpha}) draws that probability against \code{h},
with its pointwise 95\% band, the target and the returned \code{h}; where
the probability jumps across the target at a true step of the chart's
statistic, the step is marked with the probability below and above it, as
the search's warning gives them.
}
\usage{
\method{summary}{dorvikHSearch}(object, level = 0.95, ...)
\method{print}{summary.dorvikHSearch}(x, digits = 4L, ...)
\method{summary}{dorvikKSearch}(object, ...)
\method{print}{summary.dorvikKSearch}(x, digits = 4L, ...)

\method{plot}{dorvikAlarmSearch}(x, main = NULL, xlab = "h", ylab = NULL, ...)
}
\arguments{
  \item{object}{a result of \code{\link{hSearch}} or \code{\link{kSearch}}.}
  \item{x}{a summary, or (for \code{plot}) an \code{hSearch} result on a
    false-alarm probability.}
  \item{level}{the confidence level of the interval for \code{arl0} and of
    the run-length quantiles.}
  \item{digits}{significant digits printed.}
  \item{main, xlab, ylab}{title and axis labels (by default they name
    \code{within}).}
  \item{\dots}{passed to \code{\link[graphics]{plot.default}} by
    \code{plot}; ignored otherwise.}
}
\details{
The summary of an \code{hSearch} result gives \code{h} and the piece of
the curve that holds it, \code{arl0} with its standard error and normal
interval, the false-alarm probability for a search on one, the in-control
run-length quantiles at \code{h} (5\%, 25\%, median) and the share of
runs that signal at the first time point, the levels and the observations
simulated, also in units of \eqn{arl_0 \times nRep}{arl0 x nRep}, and the
search's note, if any. The summary of a \code{kSearch} result gives the
best allowance and the table of every allowance with the standard errors.

The plot of a false-alarm search draws the in-control
\eqn{P(RL \le within)}{P(RL <= within)} of the search's runs against
\code{h} on a log scale, with a pointwise 95\% Wilson band, the levels the
runs were continued to, the target \code{alpha} and the returned \code{h}.
}
\value{
\code{summary} gives an object of class \code{"summary.dorvikHSearch"} or
\code{"summary.dorvikKSearch"}, a list of the figures printed; the
\code{print} and \code{plot} methods return their argument invisibly.
}
\seealso{\code{\link{hSearch}}, \code{\link{kSearch}},
\code{\link{print.dorvikHSearch}}.}
\examples{
set.seed(1)
res <- hSearch(k = 1, p0 = rep(0.25, 4), arl0 = 50, nRep = 400,
               progress = FALSE)
summary(res)
set.seed(1)
fa <- hSearch(k = 1, p0 = rep(0.25, 4), within = 20, alpha = 0.2,
              nRep = 400, progress = FALSE)
summary(fa)
plot(fa)
}
\keyword{design}
