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
\code{\link{getARL}} estimates the ARL, its standard error and every run
length for a control limit \code{h}, an allowance \code{k}, in-control
probabilities \code{p0}, post-change probabilities \code{p1} and a change
point \code{tau}; its result prints the library's report and has
\code{summary} and \code{plot} methods. The searches \code{hSearch} (the
control limit for a target in-control ARL) and \code{kSearch} (the allowance
with the quickest detection) build on it.

The compiled library \code{dorvik} exports exactly four entry points, called
with \code{\link{.C}}: \code{getARL} (the simulation) and the report
printers \code{printResults}, \code{printhResults} and
\code{printkResults}, which write to the process's standard output. The
README lists the arguments of \code{getARL} for direct callers.
}
\references{
Qiu, P. (2008). Distribution-free multivariate process control based on
log-linear modeling. \emph{IIE Transactions}, 40, 664--677.

Qiu, P. and Li, Z. (2011). On nonparametric statistical process control of
univariate processes. \emph{Technometrics}, 53, 390--405.
}
\seealso{\code{\link{getARL}}}
\examples{
set.seed(3)
getARL(h = 6, k = 1, p0 = rep(0.25, 4), nRep = 500)
}
\keyword{package}
