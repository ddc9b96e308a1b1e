% Written by hand in roxygen2's style; keep in step with R/front-eventsToSignal.R.
\name{eventsToSignal}
\alias{eventsToSignal}
\title{How many more observations would have made a chart signal}
\description{
At time points of a chart on data (a \code{\link{catCusum}} result), how
many more observations of each category, on top of the sample seen at that
time point, would have made the chart signal there. Read at the last time
point before the next batch arrives, it says how close the chart is to a
signal in the units a practitioner counts: \dQuote{2 more in 'died' would
signal}. \code{\link[=summary.dorvikCusum]{summary}} of a chart states it
at the last time point.
}
\usage{
eventsToSignal(chart, at = NULL)
}
\arguments{
  \item{chart}{a result of \code{\link{catCusum}} (or of
    \code{\link[=update.dorvikCusum]{update}}): ungrouped, grouped or
    risk-adjusted.}
  \item{at}{the time points (whole numbers in 1 to the number of time
    points of the chart); \code{NULL}, the default, for every one.}
}
\details{
For time point \eqn{t} and category \eqn{i} the count is the least
\eqn{j \ge 0} such that the chart, in the state it was in before
\eqn{t}, signals at \eqn{t} when the sample there has \eqn{j} more
observations of \eqn{i}: \eqn{n_t + j} observations whose expected counts
are \eqn{n_t + j} times the in-control probabilities of that time point
(its own row of \code{p0} for a risk-adjusted chart). For a chart of one
observation per time point the sample of \eqn{t} is that observation.
It is 0 at a signal. Every other category is taken as seen; the counts of
different categories are alternatives, not to be added.

The chart's distance is convex in \eqn{j}, so once a number signals every
larger one does; the count is found with the chart's own steps, so that
adding exactly that many observations to the data and running
\code{\link{catCusum}} again gives a signal at \eqn{t}, and one fewer does
not. A category seen less often than expected first lowers the distance,
so its count can be large. Where the chart had stopped at an earlier
signal (\code{restart = FALSE}) the time point is not charted and the count
is \code{NA}; where no number up to the largest integer would signal (a
limit far out of reach), \code{Inf}.
}
\value{
A numeric matrix with a row per time point of \code{at} (named by it) and
a column per category (named by the chart's categories).
}
\seealso{
\code{\link{catCusum}}, \code{\link{summary.dorvikCusum}},
\code{\link{update.dorvikCusum}}.
}
\examples{
set.seed(1)
x <- factor(sample(c("alive", "ill", "died"), 40, TRUE, prob = c(.6, .25, .15)),
            levels = c("alive", "ill", "died"))
chart <- catCusum(x, p0 = c(alive = .65, ill = .25, died = .1), k = 0.5,
                  h = 4.3, restart = TRUE)
tail(eventsToSignal(chart))
eventsToSignal(chart, at = chart$signals)   # 0 at a signal
}
