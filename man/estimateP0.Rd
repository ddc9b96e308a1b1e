% Written by hand in roxygen2's style; keep in step with R/model-reference.R.
\name{estimateP0}
\alias{estimateP0}
\title{In-control probabilities estimated from a reference sample}
\description{
Estimates the in-control category probabilities \code{p0} from in-control
reference data: the share of each category, optionally with a pseudo-count
added to every category. It is the one estimator of the package: the same
rule estimates \code{p0} in \code{\link{catCusum}(reference = )} and
\code{\link{hSearch}(reference = )}, and in the bootstrap that adjusts the
latter's limit.
}
\usage{
estimateP0(reference, levels = NULL, breaks = NULL, pseudo = 0)
}
\arguments{
  \item{reference}{the reference sample: category labels (a factor, a
    character vector with \code{levels}, or whole numbers 1 to \eqn{d}), one
    observation each; a numeric matrix or data frame of counts, one row per
    time point and one column per category; a one-way \code{\link{table}} of
    counts per category (as from \code{table()}); or, with \code{breaks},
    numeric measurements.}
  \item{levels}{the category names, in order (for character or integer
    labels; a table or factor is matched to them by name).}
  \item{breaks}{boundaries that categorise measurements, as in
    \code{\link{catCusum}}.}
  \item{pseudo}{the count added to every category: a single number
    \eqn{\ge 0}. With the default 0 the estimate is the plain share of each
    category, and a category without an observation is an error (a chart
    needs every \eqn{p_0 > 0}{p0 > 0}); 0.5 is a common choice that keeps a
    rare category's estimate away from 0.}
}
\details{
With counts \eqn{N_j} of the \eqn{m} reference observations in the
\eqn{d} categories the estimate is
\eqn{\hat p_j = (N_j + a) / (m + d a)}{p_j = (N_j + a) / (m + d a)},
\eqn{a} = \code{pseudo}. A reference must have observations in at least
two categories.
}
\value{
The estimate, a named numeric vector summing to 1, with attributes
\code{counts} (the counts per category) and \code{pseudo}.
}
\seealso{
\code{\link{hSearch}} with \code{reference}, which adjusts the limit for
the estimation; \code{\link{referenceSize}}.
}
\examples{
estimateP0(factor(c("a", "b", "b", "c", "a", "a")))
estimateP0(table(c(1, 1, 2, 1, 2)), levels = 1:3, pseudo = 0.5)
}
\keyword{design}
