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
    once; \code{\link{delayProfile}} the delay after a change that comes
    late, and the steady-state delay.}
  \item{Designing a chart}{\code{\link{hSearch}} finds the control limit
    for a target in-control ARL (or a false-alarm probability within a
    number of observations), with \code{reference =} one that allows for
    \code{p0} estimated from a reference sample
    (\code{\link{estimateP0}}, \code{\link{referenceSize}});
    \code{\link{kSearch}} the allowance that detects a shift soonest;
    \code{\link{chartGuarantee}} what a limit already in use guarantees,
    given the reference of its \code{p0}.
    With \code{p0} a \code{\link{schedule}} of probabilities and counts
    per time point, known in advance, \code{arlCurve} and \code{hSearch}
    design on the false-alarm probability within it.
    With \code{p0} a matrix of risk profiles they design a risk-adjusted
    chart on a case mix (\code{\link{oddsShift}}); \code{hSearch(model = )}
    and \code{kSearch(model = )} one whose profiles come from a model
    fitted to reference cases (\code{\link{riskModel}}).}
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
\section{Getting started}{
Four vignettes walk through the package:
\code{vignette("design", package = "dorvik")} designs a chart (the ARL and
the run-length distribution, the searches for the limit and the allowance,
limits for an estimated \code{p0}, false-alarm designs, case mixes,
clusters); \code{vignette("catCusum", package = "dorvik")} runs it on data
(the Nile from categories to signals, grouped data, a chart continued day
by day, risk-adjusted monitoring of patients);
\code{vignette("method", package = "dorvik")} says how the searches and
the bootstrap designs work and how they fared in trials;
\code{vignette("native", package = "dorvik")} describes the compiled
library's \code{.C} entry points for direct callers. A typical use:
\preformatted{
p0 <- rep(0.2, 5)                       # in-control probabilities
design <- hSearch(k = 1, p0 = p0, arl0 = 370)   # the limit h
catCusum(x, design = design)            # the chart on data x
}
}
\section{Direct calls of the library}{
The compiled library \code{dorvik} exports four entry points for
\code{\link{.C}}: the simulation \code{getARL} (which the R function \code{\link{getARL}}
calls) and the report printers \code{printResults}, \code{printhResults} and
\code{printkResults}, which write to C's standard output. Their arguments,
types and results are in \code{vignette("native", package = "dorvik")}.
}
\references{
Qiu, P. (2008). Distribution-free multivariate process control based on
log-linear modeling. \emph{IIE Transactions}, 40, 664--677.

Qiu, P. and Li, Z. (2011). On nonparametric statistical process control of
univariate processes. \emph{Technometrics}, 53, 390--405.
}
\seealso{
\code{\link{getARL}}, \code{\link{hSearch}}, \code{\link{kSearch}},
\code{\link{catCusum}}, and the vignettes above.
}
\examples{
set.seed(3)
getARL(h = 6, k = 1, p0 = rep(0.25, 4), nRep = 500)
}
\keyword{package}
