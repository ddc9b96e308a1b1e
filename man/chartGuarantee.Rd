% Written by hand in roxygen2's style; keep in step with R/front-chartGuarantee.R
% and R/methods-chartGuarantee.R.
\name{chartGuarantee}
\alias{chartGuarantee}
\alias{print.dorvikGuarantee}
\alias{summary.dorvikGuarantee}
\alias{print.summary.dorvikGuarantee}
\alias{as.data.frame.dorvikGuarantee}
\title{What a chart in use guarantees, given the reference of its p0}
\description{
For a chart already running, with limit \code{h} and allowance \code{k} and
its in-control probabilities estimated from \code{reference}: a lower
confidence bound (at level \code{coverage}) for its true in-control ARL, a
two-sided interval, and with \code{within} the same for its true
\eqn{P(RL \le within)}{P(RL <= within)} (an upper bound). It answers, for
a limit already chosen (by the plug-in design, say), what
\code{\link{hSearch}(reference = )} builds in when the limit is designed.
}
\usage{
chartGuarantee(h, k, reference, nRep = 10000, n = 1, within = NULL,
               coverage = 0.9, nBoot = 1000, nRepBoot = 300, nFit = NULL,
               pseudo = 0, cl = NULL, progress = dorvikProgress())

\method{print}{dorvikGuarantee}(x, digits = 4L, ...)
\method{summary}{dorvikGuarantee}(object, ...)
\method{print}{summary.dorvikGuarantee}(x, digits = 4L, ...)
\method{as.data.frame}{dorvikGuarantee}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{h}{the chart's limit: a single finite number \eqn{\ge 0}.}
  \item{k}{the chart's allowance: a single number \eqn{\ge 0}, below the
    bound of the estimate's least likely category (as in
    \code{\link{hSearch}}).}
  \item{reference}{the in-control data the chart's \code{p0} was estimated
    from, in any form \code{\link{estimateP0}} takes (labels, a factor, a
    count matrix or a one-way table of counts); the chart is the one at
    their estimate, \code{estimateP0(reference, pseudo = pseudo)}.}
  \item{coverage}{the level: a single number in \eqn{(0, 1)}; default 0.9.
    The one-sided bounds hold with probability about \code{coverage} over
    the reference sample, the two-sided intervals too (each end at
    \eqn{(1 - coverage)/2}{(1 - coverage) / 2}); see Details for how close
    the trials came.}
  \item{within}{\code{NULL} (the default), or a whole number \eqn{m \ge
    1}: then also the bounds for \eqn{P(RL \le m)}{P(RL <= m)}.}
  \item{nRep}{the runs at the estimate (the plug-in values): a whole
    number \eqn{\ge 100}.}
  \item{nBoot, nRepBoot, nFit}{the bootstrap references drawn, the runs of
    each simulated one, and how many are simulated, as in
    \code{\link{hSearch}}; \code{nBoot} must also be at least
    \eqn{10/(1 - coverage)}{10 / (1 - coverage)}, so that 5 replicates lie
    beyond each end of the two-sided interval.}
  \item{pseudo}{the pseudo-count of the estimate (see
    \code{\link{estimateP0}}); the bootstrap references are estimated with
    it too.}
  \item{n}{observations per time point (grouped data): a whole number
    \eqn{\ge 1}; the ARL is then in time points.}
  \item{cl}{\code{NULL} (the default) to simulate in this session, or a
    cluster made by \code{parallel::makeCluster()}: the runs at the
    estimate and every replicate are simulated there, as in
    \code{\link{hSearch}(reference = , cl = )}; the result is the same for
    any number of workers (but not the serial one), and \code{set.seed()}
    before the call fixes it.}
  \item{progress}{\code{TRUE} shows a text progress bar over the
    replicates; the default as in \code{\link{hSearch}}.}
  \item{x, object}{a result of \code{chartGuarantee}.}
  \item{digits}{significant digits printed.}
  \item{row.names, optional, \dots}{as for \code{\link{as.data.frame}};
    \code{optional} and \code{\dots} are not used.}
}
\details{
The bootstrap of \code{hSearch(reference = )} (see \sQuote{Estimated p0}
in \code{\link{hSearch}}), turned around. The chart's in-control ARL at
the estimate, \eqn{\hat A}{A^} (\code{nRep} runs, chart and data at the
estimate \eqn{\hat p}{p^}), is taken as the target. With
\eqn{\hat p}{p^} standing in for the truth, each of \code{nBoot}
bootstrap references draws \eqn{m} observations from \eqn{\hat p}{p^}
and is estimated by the same rule, giving a chart \eqn{p^*}{p*}; for a
simulated replicate (the first \code{nFit}) one climb of \code{nRepBoot}
runs finds the limit that chart needs for \eqn{\hat A}{A^} when the data
follow \eqn{\hat p}{p^}, and a second set of runs the ARL it shows there
when the data follow its own estimate: over \eqn{\hat A}{A^}, the ratio
\eqn{r^*}{r*} by which the ARL at the estimate must exceed the target. As
in the design, \eqn{\log r^*}{log r*} is fitted as a quadratic in the
replicate's estimate and the quantiles are those of the fitted values of
all \code{nBoot} references with the residuals added. The design for a
target \eqn{T} raises the ARL at the estimate to \eqn{T} times the
\code{coverage} quantile of the ratio; so the chart, with
\eqn{\hat A}{A^} there, guarantees \eqn{\hat A}{A^} over that quantile:
the lower bound; \eqn{\hat A}{A^} over the quantiles at
\eqn{(1 \pm coverage)/2}{(1 +/- coverage) / 2} make the interval. A
limit from \code{hSearch(reference = , arl0 = T)} thus gets a bound of
about \eqn{T} here. The ratio depends on the target, so the bound
\eqn{T} solves \eqn{T = \hat A / q(T)}{T = A^ / q(T)} for the ratio's
quantile \eqn{q(T)}: the replicates are simulated for the target
\eqn{\hat A}{A^}, giving a first bound \eqn{T_1}{T1}, and again (the
same references, the same random numbers) for \eqn{T_1}{T1}; \eqn{\log
q}{log q} is taken as linear in \eqn{\log T}{log T} through the two and
the equation solved on that line, the result kept between the two sets'
own readings (\code{targets} holds both targets).

The two-sided intervals are read at the chart's own limit instead: the
chart in use has its limit fixed, and its \eqn{\hat A}{A^} over its true
ARL is the ratio of two ARLs at that limit. So each of the first
\code{nFit} references' charts \eqn{p^*}{p*} runs at \code{h}
(\code{nRepBoot} runs, from the same generator state as the design's
replicates) with the data from \eqn{\hat p}{p^} and with the data from its
own estimate; their ratio \eqn{R^*}{R*} (own over the estimate's, in
\code{bootInterval}) stands for \eqn{\hat A}{A^} over the true ARL.
That ratio's centre and spread move with the estimate it is read around:
where the estimate fell decides how far the chart's ARL at it is from
its true ARL, and the replicates show the spread around the estimate
only. So the ratio is studentised by a second level of replicates: for
each interval replicate, 2 references are drawn from its own estimate
\eqn{p^*}{p*} (the same rule), and their charts \eqn{p^{**}}{p**} run
at \code{h} with the data from \eqn{p^*}{p*} and from their own estimate
(\code{bootSecond}, the column \code{replicate} naming the interval
replicate). Their \eqn{\log R^{**}}{log R**} is fitted by least squares
on the coordinates \eqn{z} of \eqn{p^*}{p*} around \eqn{\hat p}{p^},
the coordinates \eqn{t} of \eqn{p^{**}}{p**} around \eqn{p^*}{p*} and
their products, \eqn{\mu + \gamma'z + (\beta + Bz)'t}{mu + gamma'z +
(beta + B z)'t} (beyond 6 categories the slope \eqn{\beta(1 +
\kappa'z)}{beta (1 + kappa'z)}; with fewer second-level replicates than
such a fit needs, the centre alone): a replicate at \eqn{z} would see
its ratio's centre at \eqn{\mu + \gamma'z}{mu + gamma'z} and its
spread scaled by \eqn{s(z) = |\beta + Bz| / |\beta|}{s(z) = |beta + B z|
/ |beta|}. Each interval replicate's \eqn{\log R^*}{log R*} is turned
into its pivot, \eqn{(\log R^* - \mu - \gamma'z) / s(z)}{(log R* - mu
- gamma'z) / s(z)}, and read back at the estimate (\eqn{z = 0}):
\eqn{\mu}{mu} plus the pivot (\code{student}: the model, \code{mu},
\code{gamma} and every replicate's \code{shift} \eqn{\gamma'z}{gamma'z}
and \code{scale} \eqn{s(z)}, kept between 1/2 and 2). These are fitted
and read as above, and the true ARL lies between \eqn{\hat A}{A^} over
their \eqn{(1 + coverage)/2}{(1 + coverage) / 2} quantile (the lower end)
and \eqn{\hat A}{A^} over their \eqn{(1 - coverage)/2}{(1 - coverage) /
2} quantile (the upper end; these quantiles in \code{student$ratio}).
Each end is the farther of this reading and the plain one, from the
quantiles of \eqn{R^*}{R*} itself (\code{ratioIntervalPlain}; the
quantiles used, the farther of both, in \code{ratioInterval}): where the
ratio jumps with the estimate, as for a limit near a step of the
statistic, the second level's fit of its centre and scale is partly
noise, and it may only widen the plain interval, never pull an end in.
It assumes that the pivot, not the ratio, is spread around the estimate
as it is around the truth, and that the ratio's centre and scale move
about linearly over the replicates' estimates. The second level adds
about a third to the observations simulated and to the time of a
guarantee (in the trials below 1.5 to 2.2 s on one core, against 1.2 to
1.7 s without it). The one-sided bound
stays inside the interval: the lower end is at most the bound, the upper
end at least. The design's replicates, read at the
target rather than at the limit, put the interval's upper end too low
(they condition on the true ARL the design aims at, where the chart in use
has its limit fixed); their quantiles at \eqn{(1 \pm coverage)/2}{(1 +/-
coverage) / 2} stay in \code{ratio} for comparison.

Where so many of the design's replicates reach their target already at
the lowest limit, \eqn{h = 0} (a ratio of 0: no raise needed), that the
ratio's \code{coverage} quantile is 0, they put no finite bound on the
true ARL; the one-sided bound is then \eqn{\hat A}{A^} over the
\code{coverage} quantile of \eqn{R^*}{R*}, read at the chart's own limit
as the interval is, and a warning says so (the same for
\eqn{P(RL \le m)}{P(RL <= m)}).

\eqn{P(RL \le m)}{P(RL <= m)} is bounded the same way by the replicates
of the false-alarm design (\code{hSearch(reference = , within = m, alpha
= )} with \code{alpha} the chart's \eqn{\hat P}{P^} at the estimate),
whose ratio is read in the scale \eqn{-\log(1 - P)}{-log(1 - P)}: the
upper bound is \eqn{1 - (1 - \hat P)^{r}}{1 - (1 - P^)^r} for the
ratio's \code{coverage} quantile \eqn{r}, the probability the design
would guarantee where the chart has \eqn{\hat P}{P^} at the estimate,
solved in the scale \eqn{m / -\log(1 - P)}{m / -log(1 - P)} as above (a
second set for a first bound above 0.99 is not simulated). It takes
replicates of its own; its interval comes from the same runs at \code{h}
as the ARL's (both levels), in the scale \eqn{m / -\log(1 - P)}{m /
-log(1 - P)}, studentised by a fit of its own.

The bounds are approximate: the bootstrap stands in for the unknown
truth, and the residuals it adds include the replicates' Monte Carlo
noise, so the bounds err on the safe side by it. In trials
(\code{bench/guarantee-coverage.R}: d = 3 and 4, a category of 0.05,
reference sizes 200 and 500, \eqn{m = 200}, 100 references per case, true
values from 4000 runs) the one-sided coverage at nominal 0.9 was 0.93
to 0.98 for the ARL and 0.94 to 0.98 for \eqn{P(RL \le 200)}{P(RL <=
200)}, where the plug-in values read as bounds held for 0.33 to 0.47 of
the references. The bounds are conservative: the lower bound's median over
the true ARL was 0.49 and 0.73 for d = 3 (m = 200 and 500), 0.27 and 0.38
for d = 4, whose limit lies just below a step of the statistic. The
two-sided intervals covered 0.90 to 0.98 for the ARL and 0.94 to 0.99 for
the probability. Read plainly from the interval replicates, without the
second level, they covered 0.85 to 0.98 and 0.89 to 0.97: short for d = 3
with m = 200, where the true ARL lay above the upper end for 11
references in 100 (4 studentised). There log(\eqn{\hat A}{A^} over the
true ARL) fell as the plug-in ARL rose (correlation -0.73 over the
references) while the replicates' centre rose with it (0.44), and a
replicate's own scale ran from 0.86 to 1.26 times the estimate's: the
plain replicates show the spread around the estimate, not the chart's
own. Studentised, the intervals are wider: the ARL's median width (upper
over lower end) 4.05 against 3.47 for d = 3 with m = 200, 2.40 against
2.32 with m = 500, 7.24 against 6.39 and 3.66 against 3.48 for d = 4.
On 300 references for d = 3 with m = 200 the studentised intervals
covered 0.93 (ARL, SE 0.014) and 0.95 (probability), the plain ones 0.87
and 0.88.

Every replicate starts from the same generator state, the one after the
bootstrap references are drawn; \code{set.seed()} before the call fixes
the result. A reference whose estimate gives no chart is drawn again
(\code{redrawnBoot}). Runs that reach the cap of 25001 observations, at
the estimate or in a replicate, make the ARLs there low; a warning says
so.
}
\value{
An object of class \code{"dorvikGuarantee"}, a list with \code{h},
\code{k}, \code{p0} (the estimate, named by the categories), \code{m},
\code{counts}, \code{pseudo}, \code{n}, \code{coverage}, \code{within};
\code{arl0}, a named vector: \code{estimate} (the plug-in ARL),
\code{bound} (the lower bound), \code{lower} and \code{upper} (the
two-sided interval), with \code{SE} the plug-in ARL's standard error;
\code{falseAlarm} (with \code{within}, else \code{NULL}): the same for
\eqn{P(RL \le m)}{P(RL <= m)}, \code{bound} the upper bound, with
\code{SEFalseAlarm}; \code{ratio} and \code{ratioFalseAlarm}, the ratios'
quantiles used (\code{lower}, \code{bound}, \code{upper} at
\eqn{(1 - coverage)/2}{(1 - coverage) / 2}, \code{coverage} and
\eqn{(1 + coverage)/2}{(1 + coverage) / 2}) in the design's replicates
(the bound is read from \code{bound}); \code{ratioInterval} and
\code{ratioIntervalFalseAlarm}, the quantiles of the interval replicates'
studentised ratios (\code{lower}, \code{upper}) that make the two-sided
intervals, and \code{ratioIntervalPlain}, \code{ratioIntervalPlainFalseAlarm}
the same of their plain ratios; \code{student} and
\code{studentFalseAlarm}, the studentisation (\code{model}: \code{"full"},
\code{"factor"}, \code{"centre"} or \code{"none"}; \code{mu},
\code{gamma}; \code{shift} and \code{scale} of every interval
replicate; \code{ratio}, the studentised reading's quantiles); \code{bootSecond}, a data frame of the second level (the
columns of \code{bootInterval} and \code{replicate});
\code{bootInterval}, a data frame of the interval replicates (\code{arl0},
\code{SE}: the ARL at \code{h} when the data follow the estimate;
\code{arlOwn}, \code{SEOwn}: when they follow the replicate's own;
\code{ratio}, \code{capped}, \code{nObs}; with \code{within} also
\code{P}, \code{SEP}, \code{POwn}, \code{SEPOwn}, \code{ratioP}, the
same for the probability in the scale of an ARL); \code{boot}, a data frame
of the simulated replicates (\code{h}, the replicate's limit for the
target; \code{arl0}, \code{SE}: the ARL there when the data follow the
estimate; \code{arlOwn}, \code{SEOwn}: when they follow the replicate's
own; \code{ratio}, \code{reached}, \code{capped}, \code{nObs}, as in
\code{\link{hSearch}}); \code{bootFalseAlarm} (with \code{within}): the
false-alarm design's replicates, the same columns in the scale of an ARL,
\eqn{m / -\log(1 - P)}{m / -log(1 - P)};
\code{fit} and \code{fitFalseAlarm}, the fits of the log ratios (as in
\code{\link{hSearch}}); \code{nRep}, \code{nBoot}, \code{nFit},
\code{nRepBoot}, \code{targets} and \code{targetsFalseAlarm} (the
targets the replicates were simulated for), \code{emptyBoot},
\code{redrawnBoot}, \code{nObs} (the observations simulated) and
\code{messages}. \code{boot} and \code{bootFalseAlarm} are the replicates
of the last target.

The two-sided interval keeps the one-sided bound inside: an end that its
own replicates put on the bound's far side is moved to the bound
(\code{heldInterval}, \code{heldIntervalFalseAlarm}: \code{lower} and
\code{upper}, \code{TRUE} where moved), and \code{print} says so; a bound
that says nothing (an ARL of at least 1, a probability of at most 1 to the
digits printed) is printed as no bound.

\code{print} and \code{print.summary} return their argument invisibly;
\code{summary} adds the ratios' quantiles (the design's and the interval
replicates', studentised and plain), the range of the replicates' scales,
the fit and the bootstrap's counts; \code{as.data.frame} gives a row per quantity (\code{quantity},
\code{estimate}, \code{SE}, \code{bound}, \code{side}: \code{"lower"} or
\code{"upper"}, \code{lower}, \code{upper}, \code{coverage}).
}
\seealso{
\code{\link{hSearch}} (the limit designed with the guarantee),
\code{\link{referenceSize}}, \code{\link{estimateP0}}.
}
\examples{
set.seed(5)
p <- c(low = 0.5, mid = 0.3, high = 0.2)
reference <- factor(sample(names(p), 200, TRUE, prob = p), levels = names(p))
g <- chartGuarantee(h = 6, k = 0.5, reference = reference, within = 100,
                    nRep = 2000, nBoot = 200, progress = FALSE)
g
as.data.frame(g)
}
