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
the estimate, \eqn{\hat A}{A^} (\code{nRep} runs), is taken as a target:
the bootstrap replicates say by how much a design for a target \eqn{T}
would have raised the ARL at the estimate, and the lower bound is the
\eqn{T} for which that raise is \eqn{\hat A}{A^} over \eqn{T} (a limit from
\code{hSearch(reference = , arl0 = T)} thus gets a bound of about
\eqn{T}).

The two-sided interval is read at the chart's own limit: each of the
first \code{nFit} replicates' charts runs at \code{h} with the data from
the estimate and with the data from its own estimate, and the ratio of
the two ARLs (\code{bootInterval}) stands for the chart's ARL at the
estimate over its true ARL. That ratio is studentised by a second level
of replicates (\code{bootSecond}; the fit in \code{student}), and each end
is the farther of the studentised and the plain reading
(\code{ratioIntervalPlain}). The one-sided bound stays inside the interval.
\eqn{P(RL \le m)}{P(RL <= m)} is bounded the same way, by the replicates of
the false-alarm design, in the scale \eqn{-\log(1 - P)}{-log(1 - P)}.
Where so many replicates need no raise at all that the bound is not
finite, the one-sided bound is read at the chart's own limit as the
interval is, and a warning says so.

The bounds are approximate: the bootstrap stands in for the unknown
truth. In trials (d = 3 and 4, reference sizes 200 and 500) the
one-sided bounds held for 0.93 to 0.98 of the references at nominal 0.9,
where the plug-in values read as bounds held for 0.33 to 0.47, and the
two-sided intervals covered 0.90 to 0.98; the lower bound is conservative,
more so near a step of the statistic. The method in full and the trials
are in \code{vignette("method", package = "dorvik")}.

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
