% Written by hand in roxygen2's style; keep in step with R/front-referenceSize.R
% and R/methods-referenceSize.R.
\name{referenceSize}
\alias{referenceSize}
\alias{print.dorvikReferenceSize}
\alias{plot.dorvikReferenceSize}
\alias{summary.dorvikReferenceSize}
\alias{print.summary.dorvikReferenceSize}
\alias{as.data.frame.dorvikReferenceSize}
\title{How large must the reference sample be?}
\description{
For a planning value of \code{p0}, an allowance \code{k}, a target
in-control ARL and one or more reference sizes \code{m}, shows how far the
true in-control ARL of a chart whose \code{p0} is estimated from \code{m}
observations falls from the target when its limit is designed at the
estimate (the plug-in design), how often the adjusted limit of
\code{\link{hSearch}(reference = )} reaches it, and what the guarantee
costs in detection (the out-of-control ARL at \code{p1}).
}
\usage{
referenceSize(k, p0, m, arl0 = 370, p1 = NULL, nRep = 2000, tau = 0, n = 1,
              nSamples = 100, coverage = 0.9, nBoot = 200, nRepBoot = 1000,
              pseudo = 0, method = c("auto", "runs", "cycles"), cl = NULL,
              progress = dorvikProgress())

\method{print}{dorvikReferenceSize}(x, digits = 3, ...)

\method{plot}{dorvikReferenceSize}(x, main = NULL, ...)

\method{summary}{dorvikReferenceSize}(object, ...)
\method{print}{summary.dorvikReferenceSize}(x, digits = 3L, ...)
\method{as.data.frame}{dorvikReferenceSize}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{k}{allowance, as for \code{\link{hSearch}}.}
  \item{p0}{the planning in-control probabilities (the best guess of the
    truth), as for \code{\link{getARL}}.}
  \item{m}{reference sizes: whole numbers \eqn{\ge 1}, without repeats.}
  \item{arl0}{the target in-control ARL.}
  \item{p1}{out-of-control probabilities for the price in detection, or
    \code{NULL} (none); matched to a named \code{p0} by name, as for
    \code{\link{getARL}}.}
  \item{tau}{change point for the out-of-control ARL, as for
    \code{\link{getARL}}.}
  \item{nSamples}{plug-in designs per reference size: a whole number
    \eqn{\ge 10}.}
  \item{coverage, nBoot, nRepBoot, pseudo}{as for \code{\link{hSearch}} with
    \code{reference}; \code{pseudo} also in the plug-in designs' estimates.}
  \item{nRep}{runs of each search and of each check of a chart's true
    ARL.}
  \item{n}{observations per time point, as for \code{\link{hSearch}}.}
  \item{method}{the estimator of the designs' run lengths, as for
    \code{\link{hSearch}}.}
  \item{cl}{a cluster, or \code{NULL}: the plug-in designs and the
    bootstrap replicates are spread over its workers.}
  \item{progress}{a progress bar over the reference sizes, as for
    \code{\link{hSearch}}.}
  \item{x, object}{a result of \code{referenceSize} (\code{x} of
    \code{print.summary}: its summary).}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{digits}{significant digits of the printed table.}
  \item{main}{the left panel's title.}
  \item{...}{passed to \code{\link[graphics]{boxplot}} (plot) or ignored
    (print).}
}
\details{
For each \code{m}:
\itemize{
  \item the bootstrap of \code{\link{hSearch}(reference = )} is run for a
    reference that matches \code{p0} exactly, giving the \code{ratio} by
    which the in-control ARL at the estimate must exceed the target, and
    the plug-in and adjusted limits of that exact reference, whose
    out-of-control ARL at \code{p1} (one set of \code{nRep} runs) is the
    price of the guarantee in detection;
  \item \code{nSamples} references of \code{m} observations are drawn from
    \code{p0} and estimated by \code{\link{estimateP0}}; at each estimate
    the plug-in limit is found as if the estimate were the truth (the climb
    of \code{\link{hSearch}}, \code{nRep} runs), and the same runs are
    climbed on to the target times \code{ratio} for the adjusted limit;
    each chart's true in-control ARL, with the data from \code{p0}, comes
    from \code{nRep} further runs.
}
The adjusted designs use the ratio of the exact reference rather than a
bootstrap of their own (the ratio depends little on the estimate), which
keeps the cost at about three searches per sample. A reference with an
empty category gives no chart when \code{pseudo = 0}; such references are
left out (\code{charts} in the table counts the rest), and a warning names
the sizes that have any: the figures of such a size are over the
references that give a chart, which lie closer to \code{p0} than a
reference of that size does. With \code{pseudo = 0} every size must be at
least the number of categories (a smaller reference never gives a
chart). The figures include
the Monte Carlo error of searches and checks with \code{nRep} runs (about
\eqn{1/\sqrt{nRep}}{1 / sqrt(nRep)} of the ARL each), which matters for
large \code{m}, where the estimation error is small.

With \eqn{d = 3}, \code{arl0 = 100}, \code{nSamples = 50} and four sizes a
call takes about a minute on one core; \code{cl} spreads the samples and
the bootstrap replicates over a cluster.
}
\value{
An object of class \code{"dorvikReferenceSize"}, a list with
  \item{table}{a data frame with one row per reference size: \code{m},
    \code{charts} (designs made); for the plug-in charts the 5, 10, 25 and
    50 percent quantiles of their true in-control ARL (\code{q05},
    \code{q10}, \code{q25}, \code{median}) and the shares below the target
    (\code{below}) and below 90 percent of it (\code{below90}); for the
    adjusted charts the share at or above the target (\code{covered}), the
    10 and 50 percent quantiles (\code{q10Adjusted},
    \code{medianAdjusted}); the bootstrap's \code{ratio}; for the exact
    reference \code{hPlugin}, \code{hAdjusted}, \code{arl0Plugin},
    \code{arl0Adjusted}, \code{arl1Plugin}, \code{arl1Adjusted} and the
    latter's standard errors \code{SE1Plugin}, \code{SE1Adjusted}
    (\code{NA} without \code{p1}).}
  \item{samples}{a data frame with one row per reference drawn: \code{m},
    \code{sample}, the plug-in limit \code{h} and its chart's true
    in-control ARL \code{arl0}, the adjusted limit \code{hAdjusted} and
    \code{arl0Adjusted}, and \code{refused} (why no chart was made, else
    \code{NA}).}
  \item{references}{the references drawn, a matrix of counts with one row
    per row of \code{samples} and one column per category.}
  \item{k, p0, p1, tau, arl0, n, coverage, nBoot, nRep, nRepBoot, nSamples, pseudo}{the inputs used.}
\code{print} shows the table (in blocks of columns, each led by \code{m},
where the console is too narrow for it) and one sentence per size;
\code{plot} shows box plots of the plug-in and the adjusted charts' true in-control ARL per
size (log scale, labelled at 1, 2 and 5 times powers of ten) with the target
and each group's 10 percent quantile, its legend above the panel,
and, with \code{p1}, both limits' out-of-control ARL for the exact
reference with 95 percent error bars. \code{as.data.frame} gives
\code{table}; \code{summary} gives per size the share of references
without a chart (\code{noChart}), the share of plug-in charts more than 10
percent below the target, the adjusted charts' coverage, the ratio and
both limits, and the least size from which the plug-in limit is good
enough (at most 10 percent of its references without a chart or with one
more than 10 percent below the target; \code{NA} when none of the sizes
is).
}
\seealso{
\code{\link{hSearch}} with \code{reference}; \code{\link{estimateP0}}.
}
\examples{
set.seed(1)
rs <- referenceSize(k = 0.2, p0 = c(0.5, 0.3, 0.2), m = c(100, 400),
                    arl0 = 50, p1 = c(0.4, 0.3, 0.3), nSamples = 10,
                    nBoot = 50, nRep = 400, nRepBoot = 200, progress = FALSE)
rs
summary(rs)
plot(rs)
}
\keyword{design}
