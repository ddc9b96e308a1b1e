% Written by hand in roxygen2's style; keep in step with R/front-runLengths.R and
% R/methods-runLengths-plot.R.
\name{runLengths}
\alias{runLengths}
\alias{runLengths.default}
\alias{runLengths.dorvikCurve}
\alias{runLengths.dorvikHSearch}
\alias{runLengths.dorvikARL}
\alias{runLengths.dorvikRunLengths}
\alias{pRunLength}
\alias{quantile.dorvikCurve}
\alias{quantile.dorvikARL}
\alias{quantile.dorvikHSearch}
\alias{quantile.dorvikRunLengths}
\alias{print.dorvikRunLengths}
\alias{plot.dorvikRunLengths}
\alias{as.data.frame.dorvikRunLengths}
\title{The run-length distribution of the chart at any control limit}
\description{
The in-control run length of a category CUSUM chart is often very skewed:
its mean (the ARL) says little about how often a chart signals early.
These functions give the whole distribution of the run length at any
\code{h} of an \code{\link{arlCurve}} (or \code{\link{hSearch}}) result,
from the same runs, and of a \code{\link{getARL}} result: the probability
of a signal within \code{m} time points, quantiles, each with a Monte
Carlo interval, and a plot.
}
\usage{
runLengths(x, ...)
\method{runLengths}{dorvikCurve}(x, h, ...)
\method{runLengths}{dorvikHSearch}(x, h = x$h, ...)
\method{runLengths}{dorvikARL}(x, ...)

pRunLength(x, within, h = NULL, level = 0.95, m)

\method{quantile}{dorvikCurve}(x, probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
         h, level = 0.95, type = 1, ...)
\method{quantile}{dorvikHSearch}(x, probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
         h = x$h, level = 0.95, type = 1, ...)
\method{quantile}{dorvikARL}(x, probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
         level = 0.95, type = 1, ...)
\method{quantile}{dorvikRunLengths}(x, probs = c(0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95),
         level = 0.95, type = 1, ...)

\method{plot}{dorvikRunLengths}(x, what = c("cdf", "survival"), level = 0.95,
     main = NULL, xlab = "run length m (log scale)", ylab = NULL,
     col = "black", band = "grey85", capCol = "#E69F00", ...)
\method{print}{dorvikRunLengths}(x, digits = 4L, ...)
\method{as.data.frame}{dorvikRunLengths}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x}{a result of \code{\link{arlCurve}}, \code{\link{hSearch}} or
    \code{\link{getARL}}, or a run-length distribution from
    \code{runLengths}.}
  \item{h}{for a curve, the control limit(s), within the curve's range
    (from 0 to about \code{hMax}; for \code{runLengths} a single one); for
    an \code{hSearch} result, by default its \code{h}. Not given for a
    \code{getARL} result, whose \code{h} is fixed.}
  \item{m}{the old name of \code{within}: it works, with a warning, until
    the next release.}
  \item{within}{numbers of time points (as \code{within} of
    \code{\link{hSearch}}): a non-empty numeric vector \eqn{\ge 0};
    on a \code{\link{schedule}} of \eqn{T} time points at most \eqn{T}.}
  \item{probs}{probabilities in \eqn{[0, 1]}.}
  \item{level}{confidence level of the intervals, in \eqn{(0, 1)}.}
  \item{type}{the quantile definition, as for
    \code{\link[stats]{quantile}}; the default 1 is the inverse of the
    empirical distribution function, itself a run length.}
  \item{what}{\code{"cdf"} draws \eqn{P(RL \le m)}{P(RL <= m)},
    \code{"survival"} draws \eqn{P(RL > m)}.}
  \item{main, xlab, ylab, col, band, capCol}{title (by default it names
    \code{h} and \code{k}), axis labels, and the colours of the curve, its
    band and the capped runs' bar.}
  \item{digits}{significant digits printed.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{\dots}{passed to \code{\link[graphics]{plot.default}} by
    \code{plot}; ignored otherwise.}
}
\details{
A curve keeps its runs' paths: for every run the level and time of each new
maximum of its statistic. A run's length at \code{h} is the time of its
first record above \code{h}, so the distribution at every \code{h} of the
curve comes from the same runs, as the ARL does: on common random numbers
across \code{h}. With a change point \code{tau}, runs shorter than
\code{tau} at \code{h} are left out and the others count from \code{tau},
as for the ARL. Runs that reached the cap of 25001 observations count as
25001 (less \code{tau}); a quantile that falls on the cap is only a lower
bound (\code{atCap = TRUE}).

At the curve's \code{hMax} with \code{tau = 0} the runs are those of
\code{getARL(hMax, ...)} under the same seed, so every figure is
\code{getARL}'s, exactly. At a smaller \code{h} the runs are the same
random numbers, not those \code{getARL(h, ...)} would draw; the two agree
within their Monte Carlo error.

\eqn{P(RL \le within)}{P(RL <= within)} comes with its standard error and a Wilson
score interval. A quantile's interval is distribution-free: the order
statistics whose ranks are the binomial \eqn{(n, p)} quantiles at
\eqn{(1 - level)/2} and \eqn{(1 + level)/2}; it covers the true quantile
with probability about \code{level}.

The plot draws the empirical distribution function (or the survival
function) of the run length on a log axis, where early signals and long
runs are both readable, with a pointwise Wilson band, the ARL and the
median; runs that reached the cap are a bar of their own at the cap
(the share of the axis the curve never reaches). A run of length 0 (a
signal at \code{tau}) is drawn at 1.
}
\value{
\code{runLengths}: an object of class \code{"dorvikRunLengths"}, a list
with the accepted run lengths \code{lengths} (counted from \code{tau}),
\code{h}, \code{k}, \code{p0}, \code{p1}, \code{tau}, \code{n} (observations
per time point), \code{maxRL} (the runs' cap, in time points from the
start), \code{cappedAt} (the length of a capped run counted from
\code{tau}, \code{maxRL - tau}), \code{capped} (their number) and
\code{source}; \code{print}
shows its quantiles and \eqn{P(RL \le m)}{P(RL <= m)} at
\eqn{m = 1, 10, 100, 1000}; \code{as.data.frame} gives one row per run.

\code{pRunLength}: a data frame with one row per \code{h} and \code{within}:
\code{h}, \code{within}, \code{P}, \code{SE}, \code{lower}, \code{upper},
\code{runs} (the runs used) and \code{atCap}. A run that reached the cap
did not signal by then: it counts as no signal in every window, so that
from the cap on (\code{atCap} \code{TRUE} where some runs were capped)
\code{P} is a lower bound, and \code{upper} reaches up to every capped run
signalling.

\code{quantile}: a data frame with one row per \code{h} and probability:
\code{h}, \code{prob}, \code{quantile}, \code{lower}, \code{upper},
\code{runs} and \code{atCap}.
}
\seealso{\code{\link{arlCurve}}, \code{\link{hSearch}} (which designs on
\eqn{P(RL \le m)}{P(RL <= m)} with \code{within} and \code{alpha}),
\code{\link{getARL}}.}
\examples{
set.seed(1)
cv <- arlCurve(k = 1, p0 = rep(0.2, 5), hMax = 9, nRep = 1000)
pRunLength(cv, within = c(1, 10, 50), h = c(6, 9))
quantile(cv, h = 9)
plot(runLengths(cv, h = 9))
g <- getARL(h = 6.5, k = 1, p0 = rep(0.2, 5), nRep = 500)
quantile(g, c(0.1, 0.5))
}
\keyword{design}
