% Written by hand in roxygen2's style; keep in step with R/methods-catCusum-update.R.
\name{update.dorvikCusum}
\alias{update.dorvikCusum}
\title{Continue a category CUSUM chart with new data}
\description{
Continues a \code{\link{catCusum}} result with new observations from the
state the chart ended in, so that a chart can run batch by batch (day by
day, say) and be kept between batches with \code{\link{saveRDS}}.
}
\usage{
\method{update}{dorvikCusum}(object, newdata, p0 = NULL, ...)
}
\arguments{
  \item{object}{a result of \code{\link{catCusum}} (or of \code{update}).}
  \item{newdata}{the new observations, in the form of the chart's data:
    category labels (or measurements, for a chart with \code{breaks}) for a
    chart of one observation per time point, a matrix or data frame of
    counts for grouped data.}
  \item{p0}{for a risk-adjusted chart (made with a matrix \code{p0}) only,
    and needed there: the in-control probabilities of the new time points,
    a row per point of \code{newdata}, checked as in \code{\link{catCusum}}.
    A chart made from a design on a \code{\link{schedule}}
    (\code{catCusum(x, design = )}) takes the schedule's next rows instead,
    and refuses \code{p0}; data that would run past the schedule's last
    time point are refused, and sample sizes other than the schedule's get
    a warning, as in \code{catCusum}.}
  \item{\dots}{not used: the chart's \code{p0}, \code{k}, \code{h} and
    \code{restart} stay as they are; anything else is an error.}
}
\details{
The result keeps the chart's state after its last time point (both
accumulators and the statistic), and \code{update} runs the chart on from
there: the result is, bit for bit, what \code{catCusum} gives on all the
data at once: the same statistic, signals, restarts and contributions,
however the data are cut, also at a signal and with \code{restart = TRUE}.
A chart that stopped at a signal (\code{restart = FALSE}) stays stopped;
the new time points are appended with \code{NA}, as one call would give
them. \code{p0} is not estimated again (a \code{reference} given at the
first call stays the reference). The new points' time is their own for a
time series, else the chart's time continued.

Every argument is checked first: labels outside the categories, counts
with the wrong columns and data of the other form are refused with an
error naming \code{newdata}.
}
\value{
A \code{"dorvikCusum"} object for all the data, as \code{\link{catCusum}}
gives.
}
\seealso{\code{\link{catCusum}}}
\examples{
set.seed(1)
x <- sample(1:3, 200, replace = TRUE, prob = c(0.5, 0.3, 0.2))
fit <- catCusum(x[1:100], p0 = c(0.5, 0.3, 0.2), k = 0.5, h = 5,
                restart = TRUE)
fit <- update(fit, x[101:200])
identical(fit, catCusum(x, p0 = c(0.5, 0.3, 0.2), k = 0.5, h = 5,
                        restart = TRUE))
}
\keyword{hplot}
