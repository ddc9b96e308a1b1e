% Written by hand in roxygen2's style; keep in step with R/front-getARL.R.
\name{getARL}
\alias{getARL}
\title{Average run length of the category CUSUM chart}
\description{
Estimates by Monte Carlo simulation the average run length (ARL) of the
category CUSUM chart with control limit \code{h} and allowance \code{k} for
observations that fall into one of \eqn{d} categories, together with the
standard error of the estimate and every simulated run length. The
observations are drawn from R's own random-number generator, so
\code{\link{set.seed}} before the call fixes the result to the last bit.
}
\usage{
getARL(h, k, p0, p1 = p0, nRep = 10000, tau = 0, n = 1, maxRL = 25001,
       weights = NULL, cl = NULL)
}
\arguments{
  \item{h}{control limit: a single finite number \eqn{\ge 0}. A run signals
    at the first observation whose statistic exceeds \code{h}.}
  \item{k}{allowance: a single finite number \eqn{\ge 0}, below
    \eqn{(1 - p)/p}{(1 - p) / p} for the least likely category of
    \code{p0}: that is the largest statistic one observation can give from
    rest, so with an allowance at or above it the chart resets at every
    step and never signals.}
  \item{p0}{in-control category probabilities: a numeric vector of length
    \eqn{d \ge 2}, every entry \eqn{> 0} (a zero makes the chart's statistic
    undefined), summing to 1 within 1e-7. The chart's reference throughout,
    and the distribution of observations 1 to \code{tau}. Its names, if it
    has them (every category named once), name the categories of every
    result made from it. Or a case mix: a matrix of risk profiles, a row
    per case (see \code{\link{oddsShift}}), its column names naming the
    categories: every observation draws a profile and is judged against
    it. A \code{\link{schedule}} is refused: its runs end after its last
    time point, so it has no ARL; its false-alarm probability comes from
    \code{\link{arlCurve}} and \code{\link{pRunLength}}.}
  \item{p1}{category probabilities of the observations after the change
    point: the same length as \code{p0}, entries \eqn{\ge 0}, summing to 1
    within 1e-7. With \code{p1 = p0} (the default) the estimate is the
    in-control ARL; with a shifted \code{p1} it is the delay to detection.
    A named \code{p1} is matched to a named \code{p0} by name (names that
    do not name the categories of \code{p0} are an error); without names,
    or when \code{p0} has none, it is taken in the order of \code{p0}.
    With a matrix \code{p0} of profiles: the shift of every profile, a
    function of a profile (such as \code{oddsShift(ratio)}) or a matrix of
    the shifted profiles, a row per row of \code{p0}; by default none.}
  \item{nRep}{number of run lengths to collect: a single whole number
    \eqn{\ge 1}.}
  \item{tau}{change point: a single whole number from 0 to 25000.
    Observations 1 to \code{tau} come from \code{p0}, later ones from
    \code{p1}, and run lengths are counted from the change point.}
  \item{cl}{a cluster from the parallel package, or \code{NULL} (the
    default) for the serial path. With a cluster the replications run in
    chunks on its workers, from streams of their own: the result is fixed by
    the seed whatever the number of workers, but it is not the serial one;
    see \code{\link{dorvik-cluster}}.}
  \item{n}{observations per time point (grouped data): a single whole
    number \eqn{\ge 1}, as for \code{\link{arlCurve}}. Each time point is
    one sample of size \code{n}; run lengths and \code{tau} are counted in
    time points. The allowance must lie below \code{n} times the bound for
    one observation.}
  \item{maxRL}{the cap, in time points: a single whole number \eqn{\ge 2}.
    A run that has not signalled by then ends there and counts as
    \code{maxRL} (less \code{tau}). The default, 25001, is the cap of the
    entry point. \code{tau} must lie below it.}
  \item{weights}{with a matrix \code{p0} of risk profiles only: \code{NULL}
    (every profile equally likely) or a weight \eqn{\ge 0} per row.}
}
\details{
The chart keeps, for every category \eqn{i}, a scaled cumulated observed
count \eqn{O_i} and a scaled cumulated in-control probability \eqn{E_i}, both
0 at the start of a run. With observation \eqn{g} (a vector of counts with a
single 1) it computes
\deqn{Q = \sum_{i=1}^d \frac{(O_i - E_i + g_i - p_{0i})^2}{E_i + p_{0i}}.}{Q = sum_i (O_i - E_i + g_i - p0_i)^2 / (E_i + p0_i).}
If \eqn{Q \le k} both sums restart at 0 and the statistic is 0; otherwise
the statistic is \eqn{y = Q - k} and both sums, after adding \eqn{g} and
\eqn{p_0}{p0}, are shrunk by the factor \eqn{(Q - k)/Q}.

Each run restarts the chart and ends at the first observation with
\eqn{y > h}, or after \code{maxRL} (by default 25001) observations without
a signal. A run that ends
before observation \code{tau} is discarded and another run takes its place; an accepted run counts with its
length from the change point (observations taken minus \code{tau}), so a
signal at observation \code{tau} counts as 0. \code{ARL} is the mean of the
\code{nRep} accepted run lengths and \code{SE} its standard error, from the
variance with divisor \code{nRep}.

Every argument is checked before the first draw; a bad one stops with an
error that names it and says what is wrong. If more than 500000 runs end
before the change point while fewer than 19 run lengths have been collected,
the simulation gives up and \code{getARL} stops with an error: choose a
larger \code{h} or a smaller \code{tau}. When runs reach the cap of
\code{maxRL} observations, \code{getARL} warns with their number: the ARL
is then underestimated. (A signal at exactly observation \code{maxRL}
cannot be told from the cap and is counted with the capped runs.)

With \code{n > 1} every time point is a sample of \code{n} observations
drawn with \code{\link[stats]{rmultinom}} and the chart takes the sample in
one step (as \code{\link{catCusum}} does with counts); with a case mix every
observation first draws its profile (uniformly, or by \code{weights}). The
run lengths are then counted in time points, and the rules above (change
point, cap, give-up) are the same.

When \code{h} lies within rounding (64 units in the last place) of a level
that the statistic takes from rest after one or two observations, whether a
run there signals is decided by the last bits of the arithmetic, and a tiny
change of \code{h} can change the ARL by a large factor (with five equally
likely categories and \code{k = 1}, one observation gives
\eqn{y = 3.0000000000000009}, so at \code{h = 3} every run signals at once,
while \code{h = 3 + 1e-9} gives an ARL near 8). \code{getARL} then warns
(a warning of class \code{"dorvikNearLimit"}) and computes as asked. (The
check reads single observations from a fixed \code{p0}; it is not made
with \code{n > 1} or a case mix.)

The runs are those of \code{\link{arlCurve}} and the searches: with
\code{tau = 0}, \code{getARL(h, ...)} is bit-identical to the curve of
\code{arlCurve(hMax = h, ...)} at \code{h} under the same seed, for any
\code{n}, \code{maxRL} and case mix. Where the shared library's
\code{getARL} entry point covers the case (\code{n = 1}, \code{maxRL =
25001}, a probability vector \code{p0}), the result is what it computes:
under the same seed it is identical to calling the entry point with
\code{\link{.C}} directly (for the serial path, \code{cl = NULL}), the
give-up included, and the generator is left in the same state. (Where
most runs are discarded, the runs are simulated in larger batches and the
last batch is taken again from its start up to the run where the estimate
ends; that needs a generator whose state \code{.Random.seed} holds, so
with a user-supplied one the batches stay small.) No function of the
package calls \code{set.seed} or changes the kind of generator.
}
\value{
An object of class \code{"dorvikARL"}, with methods for
\code{\link[=print.dorvikARL]{print}},
\code{\link[=summary.dorvikARL]{summary}} and
\code{\link[=plot.dorvikARL]{plot}}: a list with components
  \item{ARL}{the estimated average run length.}
  \item{SE}{its standard error.}
  \item{runLengths}{the \code{nRep} run lengths, counted from the change
    point, in the order in which they were accepted.}
  \item{h, k, p0, p1, nRep, tau}{the inputs as checked (\code{nRep} and
    \code{tau} as integers; \code{p0} and \code{p1} named by the
    categories of a named \code{p0}, \code{p1} in their order; with a
    matrix of risk profiles, \code{p0} and \code{p1} the case mixes of
    class \code{"dorvikMix"}).}
  \item{capped}{the number of runs that reached the cap.}
  \item{n, maxRL}{observations per time point and the cap, as integers.}
}
\references{
Qiu, P. (2008). Distribution-free multivariate process control based on
log-linear modeling. \emph{IIE Transactions}, 40, 664--677.

Qiu, P. and Li, Z. (2011). On nonparametric statistical process control of
univariate processes. \emph{Technometrics}, 53, 390--405.
}
\seealso{
\code{\link{print.dorvikARL}} for the report and the run-length summary and
plot; \code{\link{dorvik-cluster}} for estimates on a cluster;
\code{\link{dorvik-package}} for an overview.
}
\examples{
p0 <- rep(0.2, 5)
set.seed(1)
inControl <- getARL(h = 8, k = 1, p0 = p0, nRep = 1000)
inControl
length(inControl$runLengths)

# Delay to detection of a shift towards the first category, after 50
# in-control observations.
p1 <- c(0.4, 0.15, 0.15, 0.15, 0.15)
shifted <- getARL(h = 8, k = 1, p0 = p0, p1 = p1, nRep = 1000, tau = 50)
shifted$ARL

# Samples of 10 per time point: the in-control ARL in time points.
grouped <- getARL(h = 8, k = 1, p0 = p0, nRep = 500, n = 10)
grouped$ARL
}
\keyword{datagen}
