% Written by hand in roxygen2's style; keep in step with R/front-arlCurve.R and
% R/methods-curve.R.
\name{arlCurve}
\alias{arlCurve}
\alias{print.dorvikCurve}
\alias{summary.dorvikCurve}
\alias{print.summary.dorvikCurve}
\alias{plot.dorvikCurve}
\alias{predict.dorvikCurve}
\title{The ARL of the category CUSUM chart at every control limit, from one set of runs}
\description{
Estimates the average run length (ARL) of the chart with allowance \code{k}
at every control limit \code{h} in \eqn{[0, h_{max}]}{[0, hMax]} from one
set of \code{nRep} simulated runs. The result is a step function of
\code{h} on common random numbers: it can be evaluated at any \code{h},
plotted, and inverted exactly (as \code{\link{hSearch}} does).
}
\usage{
arlCurve(k, p0, p1 = p0, hMax, nRep = 10000, tau = 0, n = 1, maxRL = 25001,
         weights = NULL, cl = NULL)

\method{predict}{dorvikCurve}(object, h, level = 0.95, ...)

\method{print}{dorvikCurve}(x, digits = 4L, ...)

\method{summary}{dorvikCurve}(object, points = 11L, ...)

\method{plot}{dorvikCurve}(x, level = 0.95, target = NULL,
     main = NULL, xlab = "h", ylab = NULL, col = "black", band = "grey85", ...)
}
\arguments{
  \item{k, p0, p1, tau, nRep}{as for \code{\link{getARL}}: the allowance,
    the in-control and post-change probabilities, the change point and the
    number of runs. \code{k} must lie below the largest statistic one
    observation can give from rest (see \code{\link{hSearch}}). \code{p0}
    may be a matrix of risk profiles, a row per case, and \code{p1} then the
    shift of every profile (a function such as \code{oddsShift(ratio)}, or
    a matrix of shifted profiles); see \code{\link{oddsShift}}. A named
    \code{p1} (a vector, the column names of a matrix, the names of the
    ratios of \code{oddsShift()}) is matched to a named \code{p0} by name.
    \code{p0} may also be a known schedule, \code{\link{schedule}(p0, n)}:
    its rows and counts are used in order, in control (without \code{p1},
    \code{tau}, \code{n}, \code{weights} and \code{maxRL}), and the
    curve's runs end after its last time point; the print then shows
    \eqn{P(RL \le T)}{P(RL <= T)} at each \code{h}.}
  \item{hMax}{the largest control limit of the curve: a single finite number
    \eqn{\ge 0}.}
  \item{weights}{with a matrix \code{p0} of risk profiles only: \code{NULL}
    (every profile equally likely) or a weight \eqn{\ge 0} per row of
    \code{p0}; see \code{\link{oddsShift}} for the design with a case mix.}
  \item{n}{observations per time point (grouped data): a single whole
    number \eqn{\ge 1}. Each time point is one sample of size \code{n},
    drawn with \code{\link[stats]{rmultinom}}, and the chart's expected
    accumulator grows by \code{n * p0}; run lengths are counted in time
    points. With \code{n = 1} (the default) the chart of single
    observations. With a matrix \code{p0} of risk profiles each time point
    draws one profile and its sample of \code{n} from it. The allowance
    must lie below \code{n} times the bound for one observation.}
  \item{cl}{a cluster, or \code{NULL} (the default: serial); see
    \code{\link{dorvik-cluster}}.}
  \item{maxRL}{the longest run simulated, in time points: a single whole
    number \eqn{\ge 2}. A run that has not signalled by then ends there
    and counts as \code{maxRL} (it is capped). The default, 25001, is the
    cap of \code{\link{getARL}}, so results are those of the chart
    \code{getARL} simulates; a larger one lets high in-control ARLs be
    designed (memory and time stay in proportion to the observations
    simulated).}
  \item{object, x}{a result of \code{arlCurve}.}
  \item{h}{control limits at which to evaluate the curve: a numeric vector;
    an \code{NA} gives a row of \code{NA}.}
  \item{level}{confidence level of the pointwise normal intervals, strictly
    between 0 and 1.}
  \item{digits}{significant digits printed: a whole number from 1 to 22.}
  \item{points}{number of control limits, evenly spaced over
    \eqn{[0, h_{max}]}{[0, hMax]}, in the summary's table: a whole number
    from 2 to 10000.}
  \item{target}{an ARL \eqn{> 0} to mark with a horizontal line, or
    \code{NULL}; on a schedule a false-alarm probability \code{alpha}
    strictly between 0 and 1.}
  \item{main, xlab, ylab, col, band}{title, axis labels, colour of the
    curve and of its band; \code{NULL} (\code{main}, \code{ylab}) names
    what is drawn.}
  \item{\dots}{passed to \code{\link[graphics]{plot.default}} by
    \code{plot}; ignored otherwise.}
}
\details{
Every argument is checked before the first draw; a bad one stops with an
error that names it and says what is wrong.

Before its first signal a run's path does not depend on \code{h}: its run
length at \code{h} is the first time its statistic exceeds \code{h}. Each
run is therefore simulated until its statistic first exceeds \code{hMax}
(or until the cap of \code{maxRL} time points), and its records are kept: each
time its statistic exceeds all its earlier values, the level and the time.
From them, the run's length at every \eqn{h \le h_{max}}{h <= hMax} is the
time of its first record above \code{h}. The estimate of ARL(\code{h}) is
the mean over runs; it is constant between record levels and
non-decreasing in \code{h} when \code{tau = 0}.

With a change point \code{tau}, a run shorter than \code{tau} at \code{h}
is left out at that \code{h} (as \code{\link{getARL}} discards it), and the
others count their length from \code{tau}; the number of runs used,
\code{n}, varies with \code{h}. Runs that reach the cap count as
\code{maxRL} time points (less \code{tau}), and the ARL there is underestimated: a
warning says so when any run is capped at \code{hMax}.

At any single \code{h} the value is an estimate of the same quantity as
\code{getARL} at that \code{h}, with the standard error
\eqn{\sqrt{(\overline{x^2} - \bar{x}^2)/n}}{sqrt((mean(x^2) - mean(x)^2) / n)}
of \code{getARL}. Serially, with \code{tau = 0}, the curve at \code{hMax}
is even bit-identical to \code{getARL(hMax, ...)} under the same seed: the
runs consume the generator in the same order. Values at different \code{h}
come from the same runs and are strongly correlated; the band of
\code{plot} is pointwise.

A jump of the estimate that moves many runs at once is a true step of the
chart's statistic, which takes few values when the allowance is large;
\code{summary} lists them (levels where at least three distinct runs have
records that agree within a relative \eqn{10^{-12}}{1e-12}). A jump that
moves a single run is noise.

On a cluster the runs are cut into chunks of 1000, each on its own
L'Ecuyer-CMRG stream (see \code{\link{dorvik-cluster}}): the curve is the
same for any number of workers under one seed.
}
\value{
\code{predict} returns a data frame with columns \code{h}, \code{ARL},
\code{SE}, \code{lower}, \code{upper} (the pointwise interval), \code{runs}
(the runs used) and \code{capped}, one row per \code{h}; \code{NA} where the curve is not
determined (below 0 and from \code{hEnd} on) and for an \code{h} that is
\code{NA}. \code{print} shows a table at nine control limits;
\code{summary} one at \code{points}, with the largest true steps; \code{plot}
draws ARL against \code{h} on a log scale as the step function it is, with
its pointwise band and the legend above the plotting region, clear of a
target line; on a schedule of \eqn{T} time points it draws instead the
false-alarm probability within it, \eqn{P(RL \le T)}{P(RL <= T)}, against
\code{h} with its pointwise Wilson band (as \code{\link{pRunLength}}
gives it). \code{print} and \code{plot} return \code{x}
invisibly.

\code{arlCurve} returns an object of class \code{"dorvikCurve"}, a list
whose pieces \eqn{[h_j, u_j)}{[h[j], upper[j])} of constant estimate are
given by
  \item{h, upper}{the lower and upper ends of the pieces.}
  \item{ARL, SE, runs, capped}{the estimate on each piece, its standard error,
    the runs used and how many of them reached the cap.}
  \item{atom, cluster}{whether the jump at the start of each piece is a true
    step, and the number of the group of nearly equal levels it belongs to.}
  \item{hEnd}{the curve is determined for \eqn{h <}{h <} \code{hEnd}, the
    least level above \code{hMax} where a run paused.}
  \item{hMax, k, p0, p1, tau, nRep, n, maxRL}{the inputs (\code{n} the
    observations per time point, \code{maxRL} the runs' cap).}
  \item{nObs}{the time points simulated.}
}
\seealso{\code{\link{hSearch}}, which climbs such a curve to a target
in-control ARL; \code{\link{getARL}} for a single \code{h};
\code{\link{schedule}} for a known schedule.}
\examples{
set.seed(1)
cv <- arlCurve(k = 1, p0 = rep(1/3, 3), hMax = 5.5, nRep = 500)
cv
predict(cv, c(2.5, 4.5, 5.25))
summary(cv)    # the steps at the whole numbers
plot(cv, target = 370)
}
\keyword{design}
