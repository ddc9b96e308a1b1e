% Written by hand in roxygen2's style; keep in step with R/sim-cycles.R,
% R/design-cycles.R and src/core/cycles.cpp.
\name{dorvik-cycles}
\alias{dorvik-cycles}
\title{The in-control ARL from the chart's renewal cycles}
\description{
With \code{method = "cycles"} (or \code{"auto"} at a large target) the
designs estimate the in-control ARL from the chart's renewal cycles
instead of whole runs: the cost grows with the logarithm of the ARL, not
in proportion to it, and nothing is capped. This page says how, what it
assumes, how it was checked, and what it costs.
}
\details{
\subsection{Cycles}{
The chart returns to rest (both accumulators 0, statistic 0) whenever its
distance falls to the allowance \code{k}. Where the time points are
independent and alike (a fixed \code{p0}, a case mix whose profile is drawn
afresh at every time point, one observation or a sample of \code{n} each)
the run then starts afresh, so a run is a sequence of independent cycles,
each from rest to its return to rest or its signal. With \eqn{R} a cycle's
return to rest and \eqn{T_h} its first time with the statistic above
\eqn{h} (Wald's identity),
\deqn{ARL(h) = E[\min(R, T_h)] / P(T_h < R).}
A cycle's length is counted to its return to rest or to its signal, never
to a level of the ladder below.
}
\subsection{Splitting}{
\eqn{P(T_h < R)} is a small probability for a large ARL. It is estimated by
fixed-effort multilevel splitting on a ladder of levels
\eqn{l_1 < \dots < l_J} below the top: \eqn{N} cycles from rest are run to
rest or past the top (they also give \eqn{E[\min(R, T_h)]} at every
\eqn{h}); the chart's states where they first pass \eqn{l_1} are resampled
(systematically, with one uniform) to \eqn{N} states, each continued to
rest or past \eqn{l_2}, and so on. A step can pass several levels at once
(the statistic has atoms, and a rare category jumps far): a state that
starts a stage above its next level has passed it at once, without a
draw. The product of the stages' shares that passed, times the share of
the last stage's states whose maximum (their start included) is above
\eqn{h}, estimates \eqn{P(T_h < R)} at every \eqn{h} of that stage, so one
set of draws gives the whole curve \eqn{ARL(h)} on a grid of \eqn{h}.
The levels come from a pilot with its own draws (2000 states per stage,
levels passed by about a fifth of each stage's states, up to twice the
target or to \code{hMax}); with the levels fixed in advance the product is
an unbiased estimate.
}
\subsection{Standard error}{
Independent replicates (1000 cycles and 1000 states per stage each) give
the standard error: the ARL is the ratio of the replicates' mean stopped
length to their mean signal probability, its SE from their variances and
covariance (the delta method). A first batch of 24 replicates shows the
variance; more are added until the relative SE at the returned \code{h}
(or at \code{hMax}) is about \code{1 / sqrt(nRep)}, what \code{nRep} whole
runs give. On a cluster (\code{cl}) the replicates run in tasks of 8, each
on its own L'Ecuyer-CMRG stream after a base seed drawn from the session's
generator (see \link{dorvik-cluster}), so the result is the same for any
number of workers; serially they run on the session's generator.
}
\subsection{Assumptions}{
Time points independent and alike: a known schedule (\code{\link{schedule}}),
whose rows differ from one time point to the next, has no independent
cycles and stays on whole runs. Only in-control runs from the start
(\code{tau = 0}) are cycles; ARLs after a change point, delays, run-length
quantiles and false-alarm probabilities within a horizon (\code{within},
\code{alpha}) are read from whole runs.
}
\subsection{Check}{
The tests hold a plain-R reading of a replicate that takes the same draws
and gives the same numbers to the last bit (with a rare category whose
first observation passes several levels, a law other than the chart's
\code{p0}, a case mix and samples of \code{n}), the estimate against whole
runs within its standard error, and the same result on one and two
workers. \file{bench/cycles.R} compares the estimate with long whole runs
(cap raised so that no run reaches it) on a table of cases, the coverage
of its 95\% intervals over seeds, and the cost of \code{hSearch()} at
equal relative SE on both methods.
}
\subsection{Results}{
Every result says which estimator gave it: \code{method} is
\code{"runs"} or \code{"cycles"}; \code{print()} and \code{summary()} say
so. A curve or search on the cycles keeps in \code{x$curve$cycles} the
ladder (\code{levels}, \code{top}), the replicates, the states per stage
and the share of each stage that passed its level. Its pieces hold the
estimate at their left end (the least of the piece, as \eqn{ARL(h)} never
decreases); \code{capped} is 0 everywhere, and there are no run paths, so
\code{\link{runLengths}} needs whole runs. Results on whole runs are what
they were, to the bit, under the same seed.
}
}
\seealso{\code{\link{hSearch}}, \code{\link{arlCurve}}, \link{dorvik-cluster}}
\examples{
set.seed(1)
s <- hSearch(k = 0.5, p0 = c(0.5, 0.3, 0.2), arl0 = 5000, nRep = 2500,
             method = "cycles", progress = FALSE)
c(h = s$h, arl0 = s$arl0, SE = s$SE)
s$method
}
