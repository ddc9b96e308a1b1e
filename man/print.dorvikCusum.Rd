% Written by hand in roxygen2's style; keep in step with R/methods-catCusum.R.
\name{print.dorvikCusum}
\alias{print.dorvikCusum}
\alias{summary.dorvikCusum}
\alias{print.summary.dorvikCusum}
\alias{plot.dorvikCusum}
\title{Print, summary and plot of a category CUSUM chart on data}
\description{
Methods for the result of \code{\link{catCusum}}: \code{print} gives the
chart's settings, \code{p0} and the signals; \code{summary} diagnoses every
signal; \code{plot} draws the statistic against time with the control limit,
and the category contributions at the signals.
}
\usage{
\method{print}{dorvikCusum}(x, digits = 4L, ...)

\method{summary}{dorvikCusum}(object, ...)

\method{print}{summary.dorvikCusum}(x, digits = 4L, maxSignals = 5L, ...)

\method{plot}{dorvikCusum}(x, contributions = TRUE, maxSignals = 8L,
     main = "Category CUSUM chart", xlab = "time", ylab = "statistic",
     col = NULL, ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{catCusum}}; for
    \code{print.summary.dorvikCusum}, a result of \code{summary}.}
  \item{digits}{significant digits of the printed figures: a whole number
    from 1 to 22.}
  \item{maxSignals}{\code{print.summary}: the number of signals diagnosed
    in full (a whole number \eqn{\ge 0}); \code{plot}: the number of signals
    (the first ones) whose contributions are drawn (1 to 1000).}
  \item{contributions}{\code{TRUE} (the default) to draw the panel of
    contributions under the chart, \code{FALSE} for the chart alone.}
  \item{main, xlab, ylab}{title and axis labels of the chart panel.}
  \item{col}{colours of the categories in the contributions panel, one or
    one per category; by default a qualitative palette that keeps
    neighbouring categories apart.}
  \item{\dots}{further arguments: passed to \code{\link[graphics]{plot}}
    for the chart panel by \code{plot}, ignored by the others.}
}
\details{
For every signal \code{summary} gives the statistic and distance, the
categories that contributed most, and per category the chart's own sums at
the signal, what its distance is made of: \code{observed}, the counts since
the chart last stood at 0 (or restarted), each earlier time point's weight
shrunk by the allowance at every step since, and \code{expected}, the same
for the expected counts \eqn{n_t p_0}{n_t p0}. A category with observed
above expected was seen more often than the chart expected (direction
\code{+}), below it less often (\code{-}). Plain proportions since the last
reset can point the other way when the chart has not reset for a while,
since the sums weigh recent observations most. Without a signal it gives the
same for the first time point of the largest statistic.

\code{plot} draws the statistic against the data's time with the limit
\code{h} (dashed), the signals (dots) and the restarts (dotted vertical
lines). When a few values tower over the rest (a rare category seen once
from rest gives a statistic of \eqn{(1 - p)/p - k}), the axis stops at
twice the larger of \code{h} and the 90th percentile of the positive
values, and the taller signals are drawn as triangles at the top with their
values, so that the path and the limit stay readable. Below it a bar chart
gives every category's share of the distance at each signal (or, without a
signal, at the largest statistic), so that small and large signals read
alike; under each group the time and the distance there, and each bar of at
least 5\% is marked \code{+} or \code{-} as the category was seen more or
less often than expected by the chart's sums. The legends sit above the
plotting regions. It restores the graphics parameters it changes.
}
\value{
\code{print} and \code{plot} return \code{x} invisibly. \code{summary}
returns an object of class \code{"summary.dorvikCusum"}: a list with
\code{chart} (the result), \code{signals} (a data frame of the signals:
\code{point}, \code{time}, \code{statistic} and the \code{largest}
contributions), \code{atSignal} (a data frame with one row per category:
\code{category}, \code{observed}, \code{expected}, \code{contribution} and
\code{direction}, \code{"+"} or \code{"-"}, at the first signal, or at the
largest statistic when there is none), \code{details} (per signal:
\code{point}, \code{from} and \code{to} (the stretch since the last
reset), \code{observations} (plain count in it), \code{weight} (the
observations' weight in the sums), \code{statistic}, \code{distance},
\code{table}, a matrix of the observed and expected sums and the
contributions by category, and \code{direction}), \code{events}
(\code{point}, the last time point, and \code{events}, per category the
number of further observations that, added to its sample, would have
made the chart signal there, see \code{\link{eventsToSignal}}; \code{NULL}
when the chart stopped at an earlier signal; printed as a last line) and
\code{nObs} (observations in all).
}
\seealso{\code{\link{catCusum}}, \code{\link{eventsToSignal}}}
\examples{
set.seed(1)
x <- c(sample(3, 80, TRUE), sample(3, 40, TRUE, prob = c(0.6, 0.2, 0.2)))
fit <- catCusum(x, p0 = rep(1/3, 3), k = 0.5, h = 5, restart = TRUE)
summary(fit)
plot(fit)
}
