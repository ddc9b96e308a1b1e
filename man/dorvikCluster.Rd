% Written by hand in roxygen2's style; keep in step with R/front-cluster.R.
\name{dorvikCluster}
\alias{dorvikCluster}
\title{A socket cluster whose connections send at once}
\description{
Makes a socket cluster of \pkg{parallel} (\code{\link[parallel]{makePSOCKcluster}})
whose connections between the session and its workers have R's own
socket option \code{"no-delay"} (TCP_NODELAY) at both ends, for the
\code{cl} argument of \code{\link{getARL}}, \code{\link{hSearch}} and the
other functions that take a cluster.
}
\usage{
dorvikCluster(workers = max(1L, parallel::detectCores() - 1L), ...)
}
\arguments{
  \item{workers}{the number of workers on this machine, or the host names
    of the workers, as for \code{\link[parallel]{makePSOCKcluster}}.}
  \item{...}{further options of \code{\link[parallel]{makePSOCKcluster}}
    (\code{master}, \code{homogeneous}, \code{rscript_args}, ...).}
}
\details{
A message of more than a few KB goes out on a socket in pieces; with the
system's default (Nagle's algorithm), each piece after the first waits for
the other end to acknowledge the first, which an end that only reads does
late (about 40 ms on Linux). A round of a clustered call whose reply is
that large then costs that much, whatever the work. \code{"no-delay"}
sends each piece at once. R (>= 4.0) sets it on the connections it opens
with the option \code{socketOptions}; \code{dorvikCluster()} sets it in this
session while the cluster is made and on every worker before it connects
(an expression its \command{Rscript} runs first, ahead of any
\code{rscript_args} given).

For a cluster made otherwise, the same is had with
\preformatted{
options(socketOptions = "no-delay")
cl <- parallel::makeCluster(8, rscript_args =
  c("-e", shQuote("options(socketOptions = 'no-delay')")))
}
On a socket cluster of \pkg{parallel} that lacks it, the package sets
TCP_NODELAY itself, at the first call on the cluster, on the connections
between this session and the workers (found among the open sockets of the
session and of each worker by the session's port); \code{options(dorvik.noDelay
= FALSE)} turns that off. Clusters of other kinds are left as they are.
}
\value{
A cluster, of class \code{"dorvikCluster"} on top of
\code{\link[parallel]{makePSOCKcluster}}'s; stop it with
\code{\link[parallel]{stopCluster}}.
}
\seealso{
\code{\link{dorvik-cluster}} (how the package uses a cluster),
\code{\link[parallel]{makePSOCKcluster}}, \code{\link{socketConnection}}.
}
\examples{
\donttest{
cl <- dorvikCluster(2)
set.seed(1)
getARL(h = 8, k = 1, p0 = rep(0.2, 5), nRep = 4000, cl = cl)
parallel::stopCluster(cl)
}
}
\keyword{utilities}
