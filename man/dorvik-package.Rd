% Written by hand in roxygen2's style.
\name{dorvik-package}
\alias{dorvik-package}
\alias{dorvik}
\docType{package}
\title{dorvik: category CUSUM charts for categorical data}
\description{
A category CUSUM chart watches a stream of observations, each falling into
one of \eqn{d} categories, and signals when the category frequencies drift
away from their in-control probabilities \eqn{p_0}{p0}. It is the
nonparametric CUSUM chart for categorised data of Qiu (2008) and Qiu and Li
(2011). dorvik estimates the chart's average run length (ARL) by Monte Carlo
simulation in compiled code, on R's own random-number generator, so that
\code{\link{set.seed}} before a call fixes every result.
}
\details{
The functions, by task:
\describe{
  \item{The run length of a chart}{\code{\link{getARL}} estimates the ARL,
    its standard error and every run length for a control limit \code{h},
    an allowance \code{k}, in-control probabilities \code{p0},
    post-change probabilities \code{p1} and a change point \code{tau};
    \code{\link{arlCurve}} gives the ARL at every \code{h} up to a level
    from one set of runs; \code{\link{runLengths}} and
    \code{\link{pRunLength}} the run-length distribution, beyond the mean;
    \code{\link{arlProfile}} the out-of-control ARL for many shifts at
    once.}
  \item{Designing a chart}{\code{\link{hSearch}} finds the control limit
    for a target in-control ARL (or a false-alarm probability within a
    number of observations), with \code{reference =} one that allows for
    \code{p0} estimated from a reference sample
    (\code{\link{estimateP0}}, \code{\link{referenceSize}});
    \code{\link{kSearch}} the allowance that detects a shift soonest;
    \code{\link{chartGuarantee}} what a limit already in use guarantees,
    given the reference of its \code{p0}. With \code{p0} a matrix of risk profiles they design a risk-adjusted
    chart on a case mix (\code{\link{oddsShift}}).}
  \item{Monitoring data}{\code{\link{catCusum}} runs the chart on labels,
    counts or measurements (categorised by \code{\link{catBreaks}} and
    \code{\link{catCut}}), risk-adjusted with a row of in-control
    probabilities per time point, and shows which categories drove each
    signal; \code{\link[=update.dorvikCusum]{update}} continues it as data
    arrive; \code{\link{eventsToSignal}} says how many more observations
    of each category would have made it signal.}
}
Large estimates and searches run on a cluster of R sessions
(\code{\link{dorvik-cluster}}) with the same results for any number of
workers.

The print methods write the library's reports through R's output, so that
\code{\link{sink}}, \code{\link{capture.output}}, knitr and GUI consoles
get them. Progress bars of the searches are shown by default only in an
interactive session whose output is a terminal or a GUI console, not while
knitr runs nor while the output is diverted.
}
\section{Direct calls of the library}{
The compiled library \code{dorvik} exports exactly four entry points,
without a registration routine, called with \code{\link{.C}} under their
plain names. Every argument is a vector (scalars of length 1) of the stated
type; nothing is validated at this level. The simulation:
\preformatted{
.C("getARL", h, k, p0, p1, nRep, ARL, nCat, tau, SE, runLengths,
   PACKAGE = "dorvik")
}
\describe{
  \item{\code{h} (double, 1, in):}{control limit; a run continues while the
    statistic is \eqn{\le}{<=} \code{h}; with \code{h} < 0 no
    observation is taken.}
  \item{\code{k} (double, 1, in):}{allowance.}
  \item{\code{p0} (double, \code{nCat}, in):}{in-control probabilities:
    drawn from before the change point, the chart's reference throughout.}
  \item{\code{p1} (double, \code{nCat}, in):}{probabilities drawn from at
    and after the change point.}
  \item{\code{nRep} (integer, 1, in):}{number of run lengths to collect.}
  \item{\code{ARL} (double, 1, out):}{mean run length; 0 when the
    simulation gives up.}
  \item{\code{nCat} (integer, 1, in):}{number of categories.}
  \item{\code{tau} (integer, 1, in):}{change point: observations 1 to
    \code{tau} come from \code{p0}, later ones from \code{p1}.}
  \item{\code{SE} (double, 1, out):}{standard error of \code{ARL}
    (variance with divisor \code{nRep}); not written on a give-up.}
  \item{\code{runLengths} (double, \code{nRep}, out):}{accepted run
    lengths, counted from the change point, in order of acceptance.}
}
A run ends at the first observation whose statistic exceeds \code{h}, or
after 25001 observations without a signal (it then counts as 25001 -
\code{tau}). A run ending before observation \code{tau} is discarded; if
more than 500000 runs are discarded while fewer than 19 run lengths are
stored, the call gives up (\code{ARL} = 0). Each observation is drawn as
one \code{rmultinom(1, prob, d, g)} call of R's generator draws it (the
same category from the same uniforms), so \code{\link{set.seed}} fixes the
result; a long call checks for interrupts each time its draws have covered
\eqn{10^6}{10^6} categories (every \eqn{\lceil 10^6/d \rceil}{ceiling(10^6 / d)}
observations).

The report printers compute nothing: they take the final values and, for
the searches, the history as parallel vectors, and write the fixed-layout
report to the process's standard output with C's \code{printf},
\code{puts} and \code{putchar}, not through R's console (so
\code{\link{capture.output}} does not see it; the print methods of the
results do go through R's output). Non-finite values print as C renders
them (\code{inf}, \code{-inf}, \code{nan}); pass \code{NAOK = TRUE}.
\preformatted{
.C("printResults", ARL, SE, PACKAGE = "dorvik")
.C("printhResults", arl0, h, hHistory, arl0History, nHistory, Lh, Uh,
   PACKAGE = "dorvik")
.C("printkResults", kHistory, hHistory, arl0History, arl1History,
   k, h, arl1, arl0, nHistory, PACKAGE = "dorvik")
}
All are doubles except the integer \code{nHistory}, the number of history
rows (\eqn{\le 0}{<= 0}: the header only). \code{printResults} prints
\code{ARL} with 4 decimals and \code{SE} with 3; \code{printhResults}
prints \code{h} (4 decimals), \code{arl0} (3), \code{Lh} and \code{Uh}
(2), then the history rows \code{h} (5) and \code{arl0} (2);
\code{printkResults} takes \code{arl1} before \code{arl0} but prints
\code{k} (4), \code{h} (3), \code{arl0} and \code{arl1} (2), then the
history rows \code{k} (4), \code{h} (3), \code{arl0} and \code{arl1} (2)
in the order given (the caller sorts them by \code{k}).
}
\references{
Qiu, P. (2008). Distribution-free multivariate process control based on
log-linear modeling. \emph{IIE Transactions}, 40, 664--677.

Qiu, P. and Li, Z. (2011). On nonparametric statistical process control of
univariate processes. \emph{Technometrics}, 53, 390--405.
}
\seealso{
\code{\link{getARL}}, \code{\link{hSearch}}, \code{\link{kSearch}},
\code{\link{catCusum}}. The vignettes: designing a chart,
\code{vignette("design", package = "dorvik")}; monitoring data (the Nile),
\code{vignette("catCusum", package = "dorvik")}; the native \code{.C}
interface in full, \code{vignette("native", package = "dorvik")}.
}
\examples{
set.seed(3)
getARL(h = 6, k = 1, p0 = rep(0.25, 4), nRep = 500)
}
\keyword{package}
