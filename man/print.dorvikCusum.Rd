% Written by hand in roxygen2's style; keep in step with R/catCusum-methods.R.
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
  \item{digits}{significant digits of the printed figures.}
  \item{maxSignals}{\code{print.summary}: the number of signals diagnosed
    in full; \code{plot}: the number of signals (the first ones) whose
    contributions are drawn.}
  \item{contributions}{\code{TRUE} (the default) to draw the panel of
    contributions under the chart, \code{FALSE} for the chart alone.}
  \item{main, xlab, ylab}{title and axis labels of the chart panel.}
  \item{col}{colours of the categories in the contributions panel; by
    default \code{hcl.colors(d, "Dark 3")}.}
  \item{\dots}{further arguments: passed to \code{\link[graphics]{plot}}
    for the chart panel by \code{plot}, ignored by the others.}
}
\details{
For every signal \code{summary} gives the statistic and distance, the
categories that contributed most, and the observed against the expected
(\code{p0}) proportions since the last reset: over the time points after
the chart last stood at 0 (or restarted) up to the signal, the stretch whose
observations the chart's sums hold. Without a signal it gives the same for
the time point of the largest statistic.

\code{plot} draws the statistic against the data's time with the limit
\code{h} (dashed), the signals (dots) and the restarts (dotted vertical
lines), and below it a bar chart of every category's contribution at each
signal (or, without a signal, at the largest statistic), each bar marked
\code{+} or \code{-} as the category was seen more or less often than
expected since the last reset. It restores the graphics parameters it
changes.
}
\value{
\code{print} and \code{plot} return \code{x} invisibly. \code{summary}
returns an object of class \code{"summary.dorvikCusum"}: a list with
\code{chart} (the result), \code{signals} (a data frame of the signals:
\code{point}, \code{time}, \code{statistic} and the \code{largest}
contributions), \code{details} (per signal: \code{point}, \code{from},
\code{to}, \code{observations}, \code{statistic}, \code{distance} and
\code{table}, a matrix of the observed and expected proportions and the
contributions by category) and \code{nObs} (observations in all).
}
\seealso{\code{\link{catCusum}}}
\examples{
set.seed(1)
x <- c(sample(3, 80, TRUE), sample(3, 40, TRUE, prob = c(0.6, 0.2, 0.2)))
fit <- catCusum(x, p0 = rep(1/3, 3), k = 0.5, h = 5, restart = TRUE)
summary(fit)
plot(fit)
}
