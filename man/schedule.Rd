% Written by hand in roxygen2's style; keep in step with R/model-schedule.R.
\name{schedule}
\alias{schedule}
\alias{print.dorvikSchedule}
\title{Designing on a known schedule: seasonal probabilities and counts per period}
\description{
In surveillance the in-control probabilities and the number of cases of
every period of the next \eqn{T} are often known in advance (a seasonal
pattern, a planned number of cases per week). The question is then the
false-alarm probability within those \eqn{T} periods, \eqn{P(RL \le T)}{P(RL
<= T)}. \code{schedule(p0, n)} states such a schedule; it is accepted as
\code{p0} by \code{\link{arlCurve}} (the run-length distribution within the
schedule at every \code{h}, read with \code{\link{pRunLength}},
\code{\link{runLengths}} and \code{quantile()}) and by
\code{\link{hSearch}(within =, alpha =)} (the smallest \code{h} with
\eqn{P(RL \le within) \le alpha}{P(RL <= within) <= alpha}).
}
\usage{
schedule(p0, n = 1)
}
\arguments{
  \item{p0}{the in-control probabilities of every time point: a numeric
    matrix or data frame with a row per time point (\eqn{T} rows, fewer than
    25001) and a column per category (at least two), every entry \eqn{> 0},
    every row summing to 1. Its column names name the categories of every
    result.}
  \item{n}{the number of observations of every time point: one whole number
    \eqn{\ge 1} for all of them, or \eqn{T} of them, one per row of
    \code{p0}.}
}
\details{
The rows are used in order, not drawn as the profiles of a case mix are
(see \code{\link{oddsShift}}): time point \eqn{t} of every simulated run
draws a sample of \code{n[t]} from row \eqn{t} of \code{p0}
(\code{\link[stats]{rmultinom}}; a single observation by the same draw the
fixed-\code{p0} design takes) and the chart judges it against \code{n[t]}
times that row, as \code{\link{catCusum}} runs on a count matrix with a row
of \code{p0} per time point. The design is in control: \code{p1},
\code{tau}, \code{n}, \code{weights} and \code{maxRL} of the design
functions do not apply.

No time point past the schedule is simulated: a run that has not
signalled by time point \eqn{T} ends there and is given the run length
\eqn{T + 1}, which means \dQuote{no alarm within the schedule}. So
\code{pRunLength(x, within, h)} is the false-alarm probability within the first
\code{within} time points for every \code{within} \eqn{\le T}{<= T} (a larger
one is refused), and the share of runs at \eqn{T + 1} in
\code{runLengths()} is \eqn{1 - P(RL \le T)}{1 - P(RL <= T)}. The ARL of
such runs (the \code{ARL} of a curve, the \code{arl0} of a search) counts a
run without a signal as \eqn{T + 1}: it is not the chart's ARL. For the
same reason \code{\link{getARL}} refuses a schedule.

A schedule of identical rows with one \code{n} gives, bit for bit and with
the same use of the generator, the runs of the fixed-\code{p0} design with
that \code{n} and \code{maxRL = T}, except that a run without a signal has
length \eqn{T + 1} there instead of \eqn{T}. \code{set.seed()} fixes every
result; \code{cl =} spreads the runs over a cluster as usual.
}
\value{
An object of class \code{"dorvikSchedule"}: a list of \code{p0} (the
\eqn{T \times d}{T x d} matrix of probabilities, with the category names as
column names), \code{n} (\eqn{T} integers) and \code{periods} (\eqn{T}).
\code{print} shows its size and the range of every category's probability.
Results made from it keep it in their \code{p0}; the plot of a curve on a
schedule draws \eqn{P(RL \le T)}{P(RL <= T)} against \code{h}. A chart
made by \code{catCusum(x, design = )} from a design on a schedule keeps it
(\code{schedule}), and \code{\link{update.dorvikCusum}} continues it along
the schedule's next rows.
}
\seealso{\code{\link{arlCurve}}, \code{\link{hSearch}}, \code{\link{pRunLength}},
\code{\link{catCusum}}}
\examples{
# A year of weeks: a seasonal share of severe cases, 20 to 40 cases a week
week <- 1:52
severe <- 0.10 + 0.04 * cos(2 * pi * week / 52)
P <- cbind(mild = 0.7 - severe, moderate = 0.3, severe = severe)
s <- schedule(P, n = round(30 + 10 * sin(2 * pi * week / 52)))
s

# The false-alarm probability within the year, and within a quarter
set.seed(1)
cv <- arlCurve(k = 2, p0 = s, hMax = 12, nRep = 1000)
pRunLength(cv, within = c(13, 52), h = c(8, 12))

# The limit that keeps the false-alarm probability within the year at 5\%
set.seed(1)
hs <- hSearch(k = 2, p0 = s, within = 52, alpha = 0.05, nRep = 1000,
              progress = FALSE)
c(h = hs$h, falseAlarm = hs$falseAlarm, SE = hs$falseAlarmSE)
}
