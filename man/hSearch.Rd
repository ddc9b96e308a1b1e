% Written by hand in roxygen2's style; keep in step with R/hSearch.R.
\name{hSearch}
\alias{hSearch}
\title{Control limit for a target in-control average run length}
\description{
Finds the control limit \code{h} of the category CUSUM chart with allowance
\code{k} whose in-control average run length (ARL; \code{p1 = p0},
\code{tau = 0}) is the target \code{arl0}. Every probe is one
\code{\link{getARL}} estimate; the probes are placed by interpolation on
the logarithm of the ARL, which grows roughly exponentially in \code{h}.
}
\usage{
hSearch(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
        tol = min(0.5, 1.5 / sqrt(nRep)), hTol = 1e-3 * (length(p0) - 1),
        maxProbes = 30, maxWiden = 10, cl = NULL, progress = interactive())
}
\arguments{
  \item{k}{allowance: a single finite number \eqn{\ge 0}, below
    \eqn{(1 - p)/p} for the least likely category of \code{p0} (the largest
    statistic one observation can give from rest; with a larger allowance
    the chart resets at every step and never signals).}
  \item{p0}{in-control category probabilities, as for \code{\link{getARL}}.}
  \item{arl0}{target in-control ARL: a single finite number \eqn{> 1} and
    \eqn{< 25001} (the cap on a run's length).}
  \item{nRep}{run lengths per probe: a single whole number \eqn{\ge 1}.}
  \item{Lh, Uh}{the interval searched: finite numbers with
    \eqn{0 \le} \code{Lh} \eqn{<} \code{Uh}. \code{Uh = NULL} takes the
    default described under Details. The interval is widened when it does
    not contain the target.}
  \item{tol}{relative tolerance: the search stops at the first probe whose
    ARL is within \code{tol * arl0} of the target. A single number in
    \eqn{(0, 1)}; the default is one and a half standard errors' worth (see Details).}
  \item{hTol}{the smallest bracket width worth probing: once the ARLs of
    two probes less than \code{hTol} apart lie on either side of the target,
    both more than \code{tol} away, the target cannot be hit exactly (see
    Details). A single finite number \eqn{> 0}; the default is a thousandth
    of the chart's scale \eqn{d - 1}.}
  \item{maxProbes}{the most probes a search may take: a whole number
    \eqn{\ge 2}.}
  \item{maxWiden}{the most times \code{Uh} may be doubled: a whole number
    \eqn{\ge 0}.}
  \item{cl}{a cluster, passed to \code{\link{getARL}} for every probe, or
    \code{NULL} (the default: serial); see
    \code{\link{dorvik-cluster}}.}
  \item{progress}{\code{TRUE} shows a \code{\link[utils]{txtProgressBar}}
    over the probe budget \code{maxProbes}; the default is to show it in
    interactive sessions.}
}
\details{
Every argument is checked before the first draw; a bad one stops with an
error that names it and says what is wrong.

\strong{Placing the probes.} The search probes \code{Lh} first. Below
\eqn{h_0 = (1 - p_{max})/p_{max} - k}{h0 = (1 - max(p0))/max(p0) - k} every
run signals at its first observation (the statistic of one step from rest is
\eqn{(1 - p)/p} for the category observed, \eqn{d - 1} for every category
when the probabilities are equal), so the ARL there is exactly 1; the first
interior probe lies half the chart's one-step move,
\eqn{\max(d - 1 - k, (d - 1)/20)}{max(d - 1 - k, (d - 1)/20)}, above \eqn{h_0}{h0}, where the ARL is
still small and the probe cheap. From there the search climbs by secant
steps on \eqn{\log}{log} ARL aimed at the target, each at most twice the
previous one, so that it approaches from below, where probes cost less than
at the target; it probes \code{Uh} only when a step points beyond it. Once
the target is bracketed, regula falsi on \eqn{\log}{log} ARL with the
Illinois modification narrows the bracket (the end kept twice in a row has
its distance halved, which avoids the one-sided stalling of plain regula
falsi), with a bisection step wherever two probes have not halved the
distance to the target.

\strong{Stopping.} The search stops at the first probe with
\eqn{|ARL / arl0 - 1| \le tol}. A probe's standard error is about
\eqn{ARL / \sqrt{nRep}}{ARL / sqrt(nRep)} (run lengths are roughly geometric, so their
standard deviation is close to their mean); the default \code{tol} is thus
one and a half standard errors. In trial runs (d = 5
and 10, four allowances each, \code{arl0 = 370}, \code{nRep = 2000}, five
searches per case) a search took 6.4 probes on average and simulated as many
observations as 4.3 probes at the target, and an independent check of the
returned \code{h} with ten times the runs lay on average 1.5 percent (0.64
standard errors of one probe) from the target. Two standard errors saved 12
percent of the observations at 2.3 percent average error; one standard error
cost 12 percent more for 1.3 percent; half a standard error let noise end
smooth searches as steps. The returned estimate itself carries one standard
error of noise, so an independent check lies within about \code{tol} plus a
few standard errors of the target.

\strong{Steps.} With a large allowance the statistic takes few values, and
the ARL jumps as \code{h} passes them. When the ARLs of two probes less than
\code{hTol} apart straddle the target, both more than \code{tol} away, the
target cannot be hit exactly: the search warns, sets \code{exact = FALSE}
and \code{status = "step"}, and returns the probe closest to the target.
Likewise when \code{maxProbes} probes are spent (\code{status =
"maxProbes"}).

\strong{The default interval.} \code{Lh = 0}. In control the chart's
distance is a Pearson statistic of the shrunk cumulated counts against their
expectation, whose mean is \eqn{d - 1}. Were it an independent
\eqn{\chi^2_{d-1}}{chi-square(d - 1)} draw at every step, the limit
\code{qchisq(1 - 1/arl0, d - 1) - k} would be crossed once in \code{arl0}
observations; successive values are strongly positively correlated, so
crossings are rarer and the ARL there exceeds \code{arl0}. The default
\code{Uh} is that limit, or \eqn{d - 1} if larger (and \code{Lh + d - 1} if
\code{Lh} is beyond it).

\strong{Widening and unreachable targets.} While the ARL at \code{Uh} is
below the target, \code{Uh} is doubled, at most \code{maxWiden} times; an
\code{Uh} below \eqn{h_0}{h0} is doubled without a probe. While the ARL at
\code{Lh} is above the target, \code{Lh} moves down towards 0. The search
stops with an error when the target cannot be reached: the ARL at \code{Uh}
is still below it after \code{maxWiden} doublings; the ARL at \eqn{h = 0} is
already above it; or the target is so close to the cap of 25001
observations that more than the share \code{tol} of the runs of a probe
whose ARL is not above the target reach the cap. A capped run counts as
25001 observations, so such an estimate is low by about the capped share
(exactly so for geometric run lengths) and cannot show the target honestly.

\code{getARL} warns about capped runs; inside the search these warnings are
muffled (probes at large \code{h} count as too large) and the number of
capped runs of every probe is kept in the history; their texts are in
\code{probeWarnings}.

No function of the package calls \code{set.seed}: \code{set.seed} before the
search fixes its result.
}
\value{
An object of class \code{"dorvikHSearch"}, a list with components
  \item{h}{the control limit found: the converged probe, or else the probe
    closest to the target.}
  \item{arl0}{the ARL estimate at \code{h}, and \code{SE} its standard
    error.}
  \item{target}{the target \code{arl0}.}
  \item{Lh, Uh}{the interval searched, after any widening.}
  \item{history}{a data frame with one row per probe, in the order probed:
    \code{h}, \code{arl0} (the estimate), \code{SE} and \code{capped} (runs
    that reached the cap).}
  \item{exact}{\code{TRUE} when \code{arl0} is within \code{tol} of the
    target.}
  \item{status}{\code{"converged"}, \code{"step"} or \code{"maxProbes"}.}
  \item{message}{\code{NA}, or the text of the warning given (the target
    could not be hit exactly, or capped runs at the returned \code{h}).}
  \item{nProbes, nObs, widenings}{the number of probes, of observations
    simulated, and of doublings of \code{Uh}.}
  \item{k, p0, nRep, tol, hTol, maxProbes}{the inputs used.}
  \item{probeWarnings}{the distinct warnings of \code{getARL} muffled during
    the search.}
It has methods for \code{\link[=print.dorvikHSearch]{print}} (the library's
hSearch report) and \code{\link[=plot.dorvikHSearch]{plot}}.
}
\seealso{
\code{\link{kSearch}}, which runs \code{hSearch} for a grid of allowances;
\code{\link{getARL}}.
}
\examples{
set.seed(1)
res <- hSearch(k = 1, p0 = rep(0.25, 4), arl0 = 50, nRep = 200,
               progress = FALSE)
res
res$history
plot(res)
}
\keyword{design}
