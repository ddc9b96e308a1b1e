% Written by hand in roxygen2's style; keep in step with R/getARL.R.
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
getARL(h, k, p0, p1 = p0, nRep = 10000, tau = 0, cl = NULL)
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
    result made from it. A \code{\link{schedule}} is refused: its runs end
    after its last time point, so it has no ARL; its false-alarm
    probability comes from \code{\link{arlCurve}} and \code{\link{pRunLength}}.}
  \item{p1}{category probabilities of the observations after the change
    point: the same length as \code{p0}, entries \eqn{\ge 0}, summing to 1
    within 1e-7. With \code{p1 = p0} (the default) the estimate is the
    in-control ARL; with a shifted \code{p1} it is the delay to detection.
    A named \code{p1} is matched to a named \code{p0} by name (names that
    do not name the categories of \code{p0} are an error); without names,
    or when \code{p0} has none, it is taken in the order of \code{p0}.}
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
\eqn{y > h}, or after 25001 observations without a signal. A run that ends
before observation \code{tau} is discarded; an accepted run counts with its
length from the change point (observations taken minus \code{tau}), so a
signal at observation \code{tau} counts as 0. \code{ARL} is the mean of the
\code{nRep} accepted run lengths and \code{SE} its standard error, from the
variance with divisor \code{nRep}.

Every argument is checked before the first draw; a bad one stops with an
error that names it and says what is wrong. If more than 500000 runs end
before the change point while fewer than 19 run lengths have been collected,
the simulation gives up and \code{getARL} stops with an error: choose a
larger \code{h} or a smaller \code{tau}. When runs reach the cap of 25001
observations, \code{getARL} warns with their number: the ARL is then
underestimated. (A signal at exactly observation 25001 cannot be told from
the cap and is counted with the capped runs.)

When \code{h} lies within rounding (64 units in the last place) of a level
that the statistic takes from rest after one or two observations, whether a
run there signals is decided by the last bits of the arithmetic, and a tiny
change of \code{h} can change the ARL by a large factor (with five equally
likely categories and \code{k = 1}, one observation gives
\eqn{y = 3.0000000000000009}, so at \code{h = 3} every run signals at once,
while \code{h = 3 + 1e-9} gives an ARL near 8). \code{getARL} then warns
(a warning of class \code{"dorvikNearLimit"}) and computes as asked.

The result is what the package's \code{getARL} entry point of the shared
library computes: under the same seed it is identical to calling the entry
point with \code{\link{.C}} directly (for the serial path,
\code{cl = NULL}). No function of the package calls
\code{set.seed} or changes the kind of generator.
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
  \item{h, k, p0, p1, nRep, tau}{the inputs as passed to the library
    (\code{nRep} and \code{tau} as integers; \code{p0} and \code{p1}
    named by the categories of a named \code{p0}, \code{p1} in their
    order).}
  \item{capped}{the number of runs that reached the cap of 25001
    observations.}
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
}
\keyword{datagen}
