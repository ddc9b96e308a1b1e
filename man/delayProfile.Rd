% Written by hand in roxygen2's style; keep in step with R/front-delayProfile.R,
% R/design-delay.R and R/methods-delayProfile.R.
\name{delayProfile}
\alias{delayProfile}
\alias{print.dorvikDelay}
\alias{summary.dorvikDelay}
\alias{print.summary.dorvikDelay}
\alias{plot.dorvikDelay}
\alias{as.data.frame.dorvikDelay}
\title{Delay after a change that comes late, and the steady-state delay}
\description{
Estimates the conditional expected delay
\eqn{CED(\tau) = E(T - \tau \mid T > \tau)}{CED(tau) = E(T - tau | T > tau)}
of one chart (\code{h}, \code{k}, \code{p0}) after a shift to \code{p1}
at each change point of \code{tau}, from one set of in-control runs
continued under \code{p1} from every change point they survive, so that
all change points share their random numbers; and the steady-state delay,
where \eqn{CED(\tau)}{CED(tau)} has settled.
}
\usage{
delayProfile(h, k, p0, p1, nRep = 10000, tau = c(0, 10, 50, 100), n = 1,
             maxRL = 25001, weights = NULL, steadyTol = 0.01, cl = NULL, tol)

\method{print}{dorvikDelay}(x, digits = 4L, ...)
\method{summary}{dorvikDelay}(object, ...)
\method{print}{summary.dorvikDelay}(x, digits = 4L, ...)
\method{plot}{dorvikDelay}(x, xlab = "change point tau",
     ylab = "expected delay after the change", main = NULL,
     col = "#0072B2", ...)
\method{as.data.frame}{dorvikDelay}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{h, k, p0}{the chart, as for \code{\link{getARL}}: \code{p0} a
    vector of in-control probabilities, or a case mix, a matrix of risk
    profiles with a row per case (see \code{\link{oddsShift}}).}
  \item{p1}{category probabilities from the change point on, of the
    length of \code{p0} (a named one is matched to a named \code{p0} by
    name); with a matrix \code{p0}, the shift of every profile, as for
    \code{\link{getARL}}: a function of a profile (such as
    \code{oddsShift(ratio)}) or a matrix of the shifted profiles, row by
    row.}
  \item{weights}{with a matrix \code{p0} only: \code{NULL} (every profile
    equally likely) or a weight \eqn{\ge 0} per row of \code{p0}.}
  \item{tau}{the change points: distinct whole numbers from 0, below
    \code{maxRL}, in any order (the profile is in ascending order). The
    first \eqn{\tau}{tau} observations come from \code{p0}, those from
    \eqn{\tau + 1}{tau + 1} on from \code{p1}.}
  \item{nRep}{in-control runs: a single whole number \eqn{\ge 1}. At
    change point \eqn{\tau}{tau} the runs alive after it (no signal in
    observations 1 to \eqn{\tau}{tau}) are continued; their number is
    \code{alive}.}
  \item{n}{observations per time point (grouped data, as for
    \code{\link{hSearch}}): each time point is one sample of \code{n}.}
  \item{maxRL}{the time points, counted from the run's start, after which
    a run ends without a signal (its delay then counts as
    \code{maxRL - tau}, a warning says where).}
  \item{steadyTol}{the relative tolerance of the steady-state rule (below).}
  \item{tol}{the old name of \code{steadyTol}: it works, with a warning,
    until the next release (\code{tol} of \code{\link{hSearch}} is the
    relative tolerance of the in-control ARL).}
  \item{cl}{a cluster (\code{parallel::makeCluster()}) for the runs, or
    \code{NULL} (the default: serial); see Details.}
  \item{x, object}{a result of \code{delayProfile} (or of its
    \code{summary}).}
  \item{digits}{significant digits printed.}
  \item{xlab, ylab, main, col}{axis labels, title and the points' colour.}
  \item{row.names, optional}{as for \code{\link{as.data.frame}};
    \code{optional} is ignored.}
  \item{\dots}{passed to \code{\link[graphics]{plot.default}} by
    \code{plot}; ignored otherwise.}
}
\details{
Every argument is checked before the first draw.

\strong{Two conventions.} With \eqn{T} the time of the first signal
(observations counted from the start of the run) and the change after
observation \eqn{\tau}{tau}:
\tabular{ll}{
  \code{getARL(tau = )} \tab \eqn{E(T - \tau \mid T \ge \tau)}{E(T - tau | T >= tau)}:
    a run that signals before observation \eqn{\tau}{tau} is discarded (and
    replaced by a new one), a run that signals at observation
    \eqn{\tau}{tau} itself, still in control, is kept with delay 0.\cr
  \code{delayProfile} \tab \eqn{E(T - \tau \mid T > \tau)}{E(T - tau | T > tau)}
    (column \code{CED}): only the runs alive after observation
    \eqn{\tau}{tau} count; every delay is at least 1.
}
The two agree at \eqn{\tau = 0}{tau = 0}. The result has both, from the
same runs: \code{ARL} is getARL's convention (\code{atTau} runs signalled at
\eqn{\tau}{tau} and count 0), so that
\code{ARL = CED * alive / (alive + atTau)}. For a chart that is running
when the shift comes the conditional delay is the one that matters: a
false alarm at \eqn{\tau}{tau} is not a detection.

\strong{Common random numbers.} Each run is simulated under \code{p0} up
to the last change point (or its signal), keeping its state at every
change point it survives; from each of those states it is continued under
\code{p1} until it signals. The continuations of one run read one stream
of post-change observations from its start, so change points share both
the in-control path and the post-change draws, and the differences between
neighbouring change points are far more precise than those of independent
runs (\code{summary}: \code{stepSE} against \code{indepSE}).
Order of the draws on R's generator: run after run; within a run its
in-control observations 1, 2, \ldots up to the last change point or its
signal, then its post-change observations 1, 2, \ldots as far as the
longest of its continuations needs them. \code{set.seed()} before the call
fixes the result.

\strong{On a case mix} every time point draws one profile (uniformly, or
by the weights through Walker's alias table: one uniform, or two), then
its observation (or its sample of \code{n}) from that profile, before the
change from its row of \code{p0} and after it from its shifted row, and the
chart judges it against the profile's row of \code{p0}: the draws of
\code{\link{getARL}}, \code{\link{arlCurve}} and \code{\link{hSearch}} on a
case mix, in the same order. A run draws its profiles two time points
ahead: at the first of its in-control observations the profiles of the
first two, then after each observation the profile of the one two later;
its post-change stream draws its own the same way from its start. So with
the single change point 0 the delays are the run lengths of
\code{getARL(h, k, p0, p1, weights = )} under the same seed, and a mix of
one profile (rows that repeat one profile are merged) draws no profiles:
its profile is that of the fixed \code{p0}, bit for bit.

\strong{On a cluster} (\code{cl}) the runs are cut into chunks of 1000
(the last one smaller), chunk \eqn{i} simulated on a worker on the
\eqn{i}-th L'Ecuyer-CMRG stream made from the caller's generator (as
\code{\link{getARL}} does on a cluster), and put together in chunk order:
the result is the same for any number of workers (not the serial one:
other streams), and \code{.Random.seed} advances by \code{runif(6)}.

\strong{Standard errors.} \code{SE} is that of the mean of the
\code{alive} delays (divisor \code{alive}, as \code{\link{getARL}}'s).
The SE of a difference between two change points comes from the runs they
share: each run's influence on \eqn{CED(\tau_j)}{CED(tau_j)},
\eqn{1[\mathrm{alive}] (D_{ij} - CED_j) / p_j}{1[alive] (D_ij - CED_j) / p_j}
with \eqn{p_j}{p_j} the share of runs alive, differenced between the two
and its variance over the runs divided by \code{nRep}.

\strong{Steady state.} The statistic of a chart that has run in control
for a while forgets its start, and \eqn{CED(\tau)}{CED(tau)} settles to the
steady-state delay. Rule: the steady-state delay is \eqn{CED} at the last
change point, with its \code{SE}; the profile has settled from the first
change point \eqn{\tau_s}{tau_s} such that at \eqn{\tau_s}{tau_s} and every
later change point \eqn{CED} differs from the last one by at most 2 SEs of
the difference (on the common runs) or by at most \code{steadyTol} times the last
\eqn{CED}. When only the last change point meets the rule the profile is
still moving (\code{settled = FALSE}, with a warning: give later change
points); with one change point it is not tested (\code{NA}). Give change
points out to where a good share of the runs is still alive (the column
\code{survival}, about \eqn{\exp(-\tau / ARL_0)}{exp(-tau / ARL0)}): the
last one's SE grows as its runs thin out.
}
\value{
An object of class \code{"dorvikDelay"}, a list with
  \item{profile}{a data frame, one row per change point: \code{tau},
    \code{alive} (runs alive after it), \code{survival}
    (\code{alive / nRep}), \code{CED}, \code{SE}, a normal 95\% interval
    \code{lower}, \code{upper}, \code{atTau} (runs that signalled at
    \eqn{\tau}{tau}), \code{ARL} and \code{SEARL} (getARL's convention) and
    \code{capped} (continuations that reached \code{maxRL} without a
    signal). \code{as.data.frame} returns it.}
  \item{steady}{the steady state: \code{delay} and \code{SE}, \code{tau}
    (the change point it is read at), \code{from} (\eqn{\tau_s}{tau_s}),
    \code{settled}, \code{diff} and \code{diffSE} (each change point's
    \eqn{CED} less the last one's, and its SE) and \code{steadyTol}.}
  \item{h, k, p0, p1, nRep, n, maxRL}{the inputs (\code{p0} and \code{p1}
    named by the categories of a named \code{p0}; on a case mix its
    \code{"dorvikMix"} objects, as \code{\link{getARL}} gives them).}
  \item{delays}{the \code{nRep} x \code{length(tau)} integer matrix of
    delays \eqn{T - \tau}{T - tau}, \code{NA} where the run was not alive
    after \eqn{\tau}{tau}.}
  \item{signal}{each run's signal time under \code{p0}, \code{NA} when it
    survived the last change point.}
  \item{nObs}{time points drawn in all.}
\code{print} shows the profile and the steady-state delay; \code{summary}
adds the differences between neighbouring change points with their SEs on
the common runs (\code{stepSE}) and those independent runs of the same
sizes would have (\code{indepSE}); \code{plot} draws \eqn{CED} against
\eqn{\tau}{tau} with 95\% error bars, getARL's convention as hollow
triangles and the steady-state delay as a dashed line from where it
settled. On a case mix all three say so: how many risk profiles (and how
many of them distinct), weighted or equally weighted; the plot in its
default title.
}
\seealso{\code{\link{getARL}} (one change point, its convention),
\code{\link{kSearch}} (\code{delay = "steady"}: the allowance chosen on
the steady-state delay), \code{\link{arlProfile}}}
\examples{
p0 <- rep(0.25, 4)
p1 <- c(0.4, 0.2, 0.2, 0.2)
set.seed(7)
dp <- delayProfile(h = 7, k = 0.5, p0 = p0, p1 = p1,
                   tau = c(0, 5, 10, 25, 50), nRep = 2000)
dp
summary(dp)
plot(dp)
as.data.frame(dp)[, c("tau", "alive", "CED", "SE", "ARL")]
# On a case mix of three risk profiles, the odds of the last category
# doubled for every profile.
P <- rbind(c(0.6, 0.3, 0.1), c(0.4, 0.4, 0.2), c(0.2, 0.5, 0.3))
set.seed(7)
delayProfile(h = 6, k = 0.4, p0 = P, p1 = oddsShift(c(1, 1, 2)),
             tau = c(0, 10, 25, 50, 100), nRep = 2000, weights = c(3, 2, 1))
}
\keyword{design}
