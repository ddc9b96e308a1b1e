% Written by hand in roxygen2's style; keep in step with R/methods-data.R.
\name{as.data.frame.dorvikARL}
\alias{as.data.frame.dorvikARL}
\alias{as.data.frame.dorvikCurve}
\alias{as.data.frame.dorvikHSearch}
\alias{as.data.frame.dorvikKSearch}
\alias{as.data.frame.dorvikCusum}
\alias{confint.dorvikARL}
\alias{confint.dorvikCurve}
\title{Results as data frames, and confidence intervals for the ARL}
\description{
\code{as.data.frame} turns the package's results into plain data frames;
\code{confint} gives normal confidence intervals for an estimated ARL.
}
\usage{
\method{as.data.frame}{dorvikARL}(x, row.names = NULL, optional = FALSE, ...)
\method{as.data.frame}{dorvikCurve}(x, row.names = NULL, optional = FALSE, ...)
\method{as.data.frame}{dorvikHSearch}(x, row.names = NULL, optional = FALSE, ...)
\method{as.data.frame}{dorvikKSearch}(x, row.names = NULL, optional = FALSE, ...)
\method{as.data.frame}{dorvikCusum}(x, row.names = NULL, optional = FALSE, ...)

\method{confint}{dorvikARL}(object, parm, level = 0.95, ...)
\method{confint}{dorvikCurve}(object, parm, level = 0.95, h, ...)
}
\arguments{
  \item{x}{a result of \code{\link{getARL}}, \code{\link{arlCurve}},
    \code{\link{hSearch}}, \code{\link{kSearch}} or \code{\link{catCusum}}.}
  \item{object}{a result of \code{\link{getARL}} or \code{\link{arlCurve}}.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{parm}{the parameter: only \code{"ARL"}; may be left out.}
  \item{level}{the confidence level, in \eqn{(0, 1)}.}
  \item{h}{control limits at which to give the curve's intervals.}
  \item{\dots}{ignored.}
}
\value{
\code{as.data.frame} gives
\itemize{
  \item for \code{getARL}: one row per run, \code{run}, \code{runLength}
    (counted from \code{tau}; their mean is the ARL) and \code{capped};
  \item for \code{arlCurve}: one row per piece of the step function on
    \eqn{[0, h_{max}]}{[0, hMax]}: on \code{[from, to)} the estimate
    \code{ARL} with its \code{SE} from \code{runs} runs, \code{capped} of them
    at the cap, and \code{step}, whether the piece begins at a true step of
    the chart's statistic;
  \item for \code{hSearch} and \code{kSearch}: their \code{history};
  \item for \code{catCusum}: one row per time point, \code{point},
    \code{time}, \code{statistic}, \code{signal} (logical), \code{n} for
    grouped data, and every category's contribution to the distance in a
    column \code{contribution.<category>}.
}
\code{confint} gives a matrix with columns for the lower and upper limits,
\eqn{ARL \mp z\,SE}{ARL -/+ z SE} with the normal quantile \eqn{z} of the
level (the intervals of \code{\link[=predict.dorvikCurve]{predict}}): one
row \code{"ARL"} for a \code{getARL} result, one row per \code{h} for a
curve (\code{NA} where the curve is not determined).
}
\seealso{\code{\link{runLengths}} for the run-length distribution.}
\examples{
set.seed(1)
g <- getARL(h = 6.5, k = 1, p0 = rep(0.2, 5), nRep = 500)
confint(g)
head(as.data.frame(g))
cv <- arlCurve(k = 1, p0 = rep(0.2, 5), hMax = 6, nRep = 500)
confint(cv, h = c(3, 6), level = 0.9)
head(as.data.frame(cv))
fit <- catCusum(c(1, 2, 3, 3, 3, 3), p0 = rep(1/3, 3), k = 0.2, h = 2)
as.data.frame(fit)
}
\keyword{manip}
