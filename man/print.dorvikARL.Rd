% Written by hand in roxygen2's style; keep in step with R/methods-getARL.R.
\name{print.dorvikARL}
\alias{print.dorvikARL}
\alias{summary.dorvikARL}
\alias{print.summary.dorvikARL}
\alias{plot.dorvikARL}
\title{Report, summary and plot of a run-length estimate}
\description{
Methods for the result of \code{\link{getARL}}: \code{print} shows the
library's getARL report, \code{summary} describes the distribution of the
simulated run lengths, and \code{plot} draws it.
}
\usage{
\method{print}{dorvikARL}(x, ...)

\method{summary}{dorvikARL}(object, ...)

\method{print}{summary.dorvikARL}(x, digits = 4L, ...)

\method{plot}{dorvikARL}(x, breaks = "FD", col = "grey85", border = "grey40",
     main = NULL, xlab = "run length",
     ylab = "number of runs", xlim = NULL, ylim = NULL, capCol = "#E69F00",
     arlCol = "#0072B2", what = c("histogram", "cdf", "survival"), ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{getARL}}; for
    \code{print.summary.dorvikARL}, a result of \code{summary}.}
  \item{digits}{significant digits of the printed figures.}
  \item{breaks}{the bins of the run lengths that ended with a signal, as
    for \code{\link[graphics]{hist}}; where a rule such as the default
    \code{"FD"} cannot give bins (a single run, say), Sturges' rule is
    used.}
  \item{col, border}{fill and border colour of the bins.}
  \item{main, xlab, ylab}{title and axis labels; by default the title names
    the chart's \code{h} and \code{k}, and \code{tau} where the shift comes
    after a change point.}
  \item{xlim, ylim}{ranges of the axes; \code{NULL} (the default) takes
    every bin, the bar of capped runs and the ARL.}
  \item{capCol}{fill colour of the bar of the runs that reached the cap.}
  \item{arlCol}{colour of the line marking the ARL.}
  \item{what}{\code{"histogram"} (the default) draws the bins of the run
    lengths; \code{"cdf"} and \code{"survival"} draw their distribution
    on a log time axis, as \code{plot(\link{runLengths}(x), what = )}
    does, which reads better when the run lengths are skewed (a rare
    category, say); \code{breaks}, \code{col}, \code{border},
    \code{xlim}, \code{ylim} and \code{arlCol} belong to the histogram.}
  \item{\dots}{further graphical parameters for
    \code{\link[graphics]{title}} and \code{\link[graphics]{axis}} by
    \code{plot}; ignored by the others.}
}
\details{
\code{print} writes the library's getARL report of \code{ARL} and
\code{SE}: the text is made by the library's own report code, byte for byte
what its report printer \code{printResults} writes for the same values, and
written through R's output, so that \code{\link{sink}},
\code{\link{capture.output}}, knitr and GUI consoles get it. When runs
reached the cap of 25001 observations, a note follows the report: they
count as run length 25001 - \code{tau}, so the ARL is underestimated; when
every run did, the ARL is only a lower bound and its SE of 0 says nothing
about precision.

\code{summary} adds what run-length studies report besides the ARL: the
standard deviation of the run length (SDRL, with divisor \code{nRep} - 1),
its median and its 5, 10, 25, 50, 75, 90 and 95 percent quantiles
(\code{\link[stats]{quantile}}, type 7), the smallest and largest run
length, and the number and share of the runs that reached the cap of 25001
observations; its second line says what the runs were: in control, or
after the shift to \code{p1} (from \code{tau} on, the run lengths counted
from there), and on a case mix how many profiles it draws from.

\code{plot} draws a histogram of the run lengths that ended with a signal
and, right of the cap and labelled \dQuote{capped}, one bar of the runs
that reached it, so that these neither hide in the last bin nor pass for
run lengths; a vertical line marks the ARL. The legend above the plotting
region gives the number and share of each kind of run and the ARL (a
lower bound where runs reached the cap).
}
\value{
\code{print} and \code{plot} return \code{x} invisibly.
\code{summary} returns an object of class \code{"summary.dorvikARL"}, a list
with components \code{ARL}, \code{SE}, \code{SDRL}, \code{median},
\code{quantiles} (named by percent), \code{min}, \code{max}, \code{capped},
\code{capShare}, \code{h}, \code{k}, \code{nRep}, \code{tau},
\code{nCat}, \code{n}, \code{maxRL}, \code{inControl} (\code{p1} is
\code{p0}) and \code{mix} (the case mix's line, empty for a fixed
\code{p0}); its \code{print} method returns it invisibly.
}
\seealso{\code{\link{getARL}}}
\examples{
set.seed(2)
res <- getARL(h = 8, k = 1, p0 = rep(0.2, 5), nRep = 500)
print(res)
summary(res)
plot(res)
}
\keyword{print}
\keyword{hplot}
