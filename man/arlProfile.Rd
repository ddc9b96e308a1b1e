% Written by hand in roxygen2's style; keep in step with R/front-arlProfile.R and
% R/methods-arlProfile.R.
\name{arlProfile}
\alias{arlProfile}
\alias{print.dorvikProfile}
\alias{plot.dorvikProfile}
\alias{summary.dorvikProfile}
\alias{print.summary.dorvikProfile}
\alias{as.data.frame.dorvikProfile}
\title{The ARL of one chart over a set of shifts}
\description{
Estimates the average run length of one chart (\code{h}, \code{k},
\code{p0}) under each of a set of post-change probability vectors, on
common random numbers, as the table of ARLs against shift sizes that
describes a chart's performance.
}
\usage{
arlProfile(h, k, p0, p1, shift = NULL, nRep = 10000, tau = 0, n = 1,
           maxRL = 25001, weights = NULL, cl = NULL,
           progress = dorvikProgress())

\method{print}{dorvikProfile}(x, digits = 4L, ...)
\method{plot}{dorvikProfile}(x, xlab = NULL, ylab = "ARL (log scale)",
     main = NULL, col = "#0072B2", ...)
\method{summary}{dorvikProfile}(object, ...)
\method{print}{summary.dorvikProfile}(x, digits = 4L, ...)
\method{as.data.frame}{dorvikProfile}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{h, k, p0, nRep, cl, n, maxRL, weights}{as for \code{\link{getARL}}:
    among them the observations per time point \code{n} (grouped data),
    the cap \code{maxRL}, and \code{weights} for a matrix \code{p0} of
    risk profiles (a case mix).}
  \item{tau}{the change point, as for \code{\link{getARL}}: one for every
    shift, or one per shift (a profile over the change point, say).}
  \item{p1}{the shifts: a list of probability vectors of the length of
    \code{p0}, or a matrix (or data frame) with one row per shift and one
    column per category. \code{p0} itself may be among them (the in-control
    ARL). Named shifts (a named vector in the list, a matrix with column
    names) are matched to a named \code{p0} by name; without names they
    are taken in the order of \code{p0}. With a matrix \code{p0} of risk
    profiles: one shift of every profile (a function of a profile such as
    \code{\link{oddsShift}(ratio)}, or a matrix of the shifted profiles, a
    row per row of \code{p0}) or a list of them, where \code{NULL} is no
    shift (in control).}
  \item{progress}{\code{TRUE} shows a \code{\link[utils]{txtProgressBar}}
    that moves after each shift's runs; the default,
    \code{\link{dorvikProgress}()}, shows it in an interactive session.}
  \item{shift}{optional: a number per shift, the shift's size in the
    user's own measure, used as the x axis of the plot (named by the
    expression given, e.g. \code{delta}); without it the shifts are
    plotted by their index.}
  \item{x, object}{a result of \code{arlProfile} (\code{x} of
    \code{print.summary}: its summary).}
  \item{row.names, optional}{as for \code{\link{as.data.frame}}.}
  \item{digits}{significant digits printed.}
  \item{xlab, ylab, main, col}{axis labels, title and the points' colour.}
  \item{\dots}{passed to \code{\link[graphics]{plot.default}} by
    \code{plot}; ignored by \code{print}.}
}
\details{
Every argument, every shift included, is checked before the first draw.

\strong{Common random numbers.} Every shift starts from the generator's
state at the call: shift \eqn{j}'s \code{ARL} and \code{SE} are exactly
those of \code{getARL(h, k, p0, p1[[j]], nRep, tau[j], cl, n, maxRL,
weights)} run from that
state (with \code{set.seed(s)} before each), so neighbouring shifts share
their random numbers and the profile is smoother than independent
estimates (in two examples the variance of the difference between two
neighbouring shifts was 2.4 and 5.9 times smaller).
Afterwards \code{.Random.seed} is the state after the last
shift. On a cluster (\code{cl}) every shift uses the same chunk streams.

Runs that reach the cap of \code{maxRL} time points (by default 25001)
count as \code{maxRL} (less \code{tau}); a warning names the shifts where
any did. With \code{n > 1} the profile is that of the grouped chart, whose
run lengths count time points of \code{n} observations, as in
\code{\link{hSearch}(n = )}.
}
\value{
An object of class \code{c("dorvikProfile", "data.frame")}: one row per
shift with \code{index}, \code{name} (when the shifts are named: the
names of a list of shifts, or the row names of a matrix or data frame with
one shift per row), \code{shift} (when given), \code{tau},
\code{ARL}, \code{SE},
a normal 95\% interval \code{lower}, \code{upper}, \code{capped} (runs at
the cap) and \code{inControl} (\code{p1} equal to \code{p0}); attributes
\code{h}, \code{k}, \code{p0}, \code{p1} (the shifts as a matrix; with
risk profiles \code{p0} the in-control case mix and \code{p1} a list of the
shifted ones, see \code{\link{getARL}}), \code{tau}, \code{nRep},
\code{shiftName}, \code{n} and \code{maxRL}. The plot draws the ARL
against the shift on a log scale with 95\% error bars, in-control shifts
hollow (without \code{shift}, against the index, labelled by the shifts'
names where they have them). \code{as.data.frame} gives the rows as a plain data frame;
\code{summary} adds each shift's \code{ratio} to the in-control ARL (the
ARL of the first shift that is \code{p0}; \code{NA} without one) and
names the shift detected soonest.
}
\seealso{\code{\link{getARL}}, \code{\link{kSearch}}}
\examples{
p0 <- rep(0.2, 5)
delta <- c(0, 0.05, 0.1, 0.2)
p1 <- lapply(delta, function(d) c(0.2 + d, rep(0.2 - d / 4, 4)))
set.seed(1)
prof <- arlProfile(h = 8, k = 1, p0 = p0, p1 = p1, shift = delta, nRep = 500)
prof
summary(prof)
plot(prof)
}
\keyword{design}
