% Written by hand in roxygen2's style; keep in step with R/getARL-methods.R.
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
     main = "Run-length distribution", xlab = "run length",
     ylab = "number of runs", ...)
}
\arguments{
  \item{x, object}{a result of \code{\link{getARL}}; for
    \code{print.summary.dorvikARL}, a result of \code{summary}.}
  \item{digits}{significant digits of the printed figures.}
  \item{breaks, col, border, main, xlab, ylab}{passed to
    \code{\link[graphics]{hist}}.}
  \item{\dots}{further arguments: passed to \code{\link[graphics]{hist}} by
    \code{plot}, ignored by the others.}
}
\details{
\code{print} passes \code{ARL} and \code{SE} to the library's
\code{printResults} report printer, which writes a fixed-layout report with
C's standard output functions. R's console is flushed first, so the report
follows earlier output wherever R's console is the process's standard output
(\command{Rscript}, R in a terminal, \command{R CMD BATCH}). Front ends that
show R's console elsewhere (for example a GUI) do not show the report in the
console, and \code{\link{capture.output}} does not capture it.

\code{summary} adds what run-length studies report besides the ARL: the
standard deviation of the run length (SDRL, with divisor \code{nRep} - 1),
its median and its 5, 10, 25, 50, 75, 90 and 95 percent quantiles
(\code{\link[stats]{quantile}}, type 7), the smallest and largest run
length, and the number and share of the runs that reached the cap of 25001
observations.

\code{plot} draws a histogram of the run lengths with the ARL marked by a
vertical line.
}
\value{
\code{print} and \code{plot} return \code{x} invisibly.
\code{summary} returns an object of class \code{"summary.dorvikARL"}, a list
with components \code{ARL}, \code{SE}, \code{SDRL}, \code{median},
\code{quantiles} (named by percent), \code{min}, \code{max}, \code{capped},
\code{capShare}, \code{h}, \code{k}, \code{nRep}, \code{tau} and
\code{nCat}; its \code{print} method returns it invisibly.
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
