% Written by hand in roxygen2's style; keep in step with R/sim-cluster.R,
% R/sim-cluster-streams.R and R/sim-cluster-worker.R.
\name{dorvik-cluster}
\alias{dorvik-cluster}
\title{Run-length estimates on a cluster of R processes}
\description{
With a cluster from the \pkg{parallel} package as argument \code{cl},
\code{\link{getARL}} spreads its \code{nRep} replications over the
cluster's workers: forked or socket workers on this machine, socket workers
on other hosts, or any cluster that \pkg{parallel} can use. The curves of
\code{\link{arlCurve}} and the searches \code{\link{hSearch}} and
\code{\link{kSearch}} keep their run sets on the workers in the same
chunks (see \sQuote{Run sets} below); like \code{getARL}, they are then
fixed by the seed whatever the number of workers. With \code{cl = NULL} (the
default) everything runs serially in the session, on the session's own
generator.
}
\details{
\subsection{Chunks}{
The \code{nRep} replications are cut into chunks of 1000 (the last chunk
smaller). The cut depends on \code{nRep} only, never on the number of
workers. Each chunk is one serial estimate of \code{getARL} (with the
rules of the library's \code{getARL} entry point) on a worker; the chunks are handed out one at a time, so faster workers
take more of them. The results are pooled exactly: the run lengths in chunk
order, and \code{ARL} and \code{SE} from the pooled sum and sum of squares
of all \code{nRep} run lengths with the library's own formula
(\code{ARL} = sum / nRep, \code{SE} = sqrt((sumsq / nRep - ARL^2) / nRep)),
just as if one call had produced those run lengths.
}
\subsection{Run sets}{
For \code{arlCurve}, \code{hSearch} and \code{kSearch} the runs are cut
into the same chunks of 1000, and chunk \eqn{i} is assigned to worker
\eqn{((i - 1) \bmod n) + 1}{((i - 1) mod n) + 1} of the \eqn{n} workers for
the life of the run set, since its runs are continued there level after
level. Each chunk continues its runs on its own stream; the stream's state
is kept on the worker between levels. Each level is one round of the
cluster: every worker continues its chunks and sends back their new
records. A chunk's runs do not depend on which worker holds it, so the
records and every result built on them are the same for any number of
workers. \code{kSearch} draws its chunk streams once: one set for the
in-control runs of every allowance, another for the out-of-control runs.
}
\subsection{Random-number streams and reproducibility}{
Each chunk draws from its own stream of R's \code{"L'Ecuyer-CMRG"}
generator. The streams are derived from the caller's generator: one seed for
\code{"L'Ecuyer-CMRG"} is made from six uniforms, \code{runif(6)}, of the
caller's stream, whatever its kind, and chunk \eqn{i} draws from the
\eqn{i}-th stream after that seed (\code{\link[parallel]{nextRNGStream}}
applied \eqn{i} times). So \code{\link{set.seed}} before the call fixes the
result, and it is the same for one worker or for many, for socket or forked
workers, on one host or several. A clustered call advances the caller's
\code{.Random.seed} by exactly \code{runif(6)} and never changes the
caller's kind of generator. On a worker, the chunk's stream is put in place
for the chunk only; the worker's own \code{.Random.seed}, and with it its
kind of generator, is put back afterwards.
}
\subsection{Difference from the serial result}{
The clustered result is not the serial one under the same seed: the
observations come from other streams. Both are exact for their streams; they
are two samples of the same run-length distribution and agree within their
standard errors. Give-up and cap are reported as in the serial path: a
give-up in any chunk is an error, and the warning about runs that reached
the cap of 25001 observations counts them over all chunks.
}
\subsection{Connections that send at once}{
A round whose call or reply is larger than a few KB waits about 40 ms on a
socket whose end sends with Nagle's algorithm. \code{\link{dorvikCluster}}
makes a socket cluster with R's socket option \code{"no-delay"} at both
ends; its help page shows how to give a cluster of one's own the same. On a
socket cluster of \pkg{parallel} without it the package sets TCP_NODELAY
itself on the connections between the session and the workers, unless
\code{options(dorvik.noDelay = FALSE)}.
}
\subsection{The package on every worker host}{
The workers run the library, so \pkg{dorvik} must be installed, in the same
version, on every host that runs workers, in a library that the workers'
R sees. A worker without it, or with another version, stops the call with
an error that names the worker's host. Socket workers on this machine
inherit the environment variable \env{R_LIBS}; a library that only the
session knows of (set with \code{\link{.libPaths}}) can be handed to them
with \code{parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths())}.
}
\subsection{Errors and interrupts}{
An error on a worker, or an interrupt of a worker, stops the call with an
error that names the worker's host. A worker that stopped, or a cluster that
was stopped, gives an error too. If the session itself is interrupted (or
stopped by an error of its own, such as a time limit set with
\code{\link{setTimeLimit}}) while the workers are busy, the interrupt or
error goes on as always in R, and the cluster stays usable: each worker
finishes the piece it has, and the next call of a function of the package on
that cluster first collects and drops those late results (with a message),
waiting for a worker that is still busy. Other code that uses the cluster
before then would read them instead of its own results. A reply is read
as a whole on socket nodes, with interrupts and time limits held back until
it is in, and a call is written in one piece, so that neither is ever left
half way.
}
}
\seealso{
\code{\link{getARL}}, \code{\link{hSearch}}, \code{\link{kSearch}},
\code{\link{dorvikCluster}};
\code{\link[parallel]{makeCluster}},
\code{\link[parallel]{makePSOCKcluster}} and
\code{\link[parallel]{nextRNGStream}} in \pkg{parallel}.
}
\examples{
\donttest{
library(parallel)
cl <- makeCluster(2)
p0 <- rep(0.2, 5)
set.seed(1)
two <- getARL(h = 8, k = 1, p0 = p0, nRep = 4000, cl = cl)
set.seed(1)
one <- getARL(h = 8, k = 1, p0 = p0, nRep = 4000, cl = cl[1])
identical(two, one)   # TRUE: the number of workers does not matter
stopCluster(cl)
}
\dontrun{
# Socket workers on two more hosts, eight on each, started over ssh; the
# package is installed on both, and "head.example.org" is this machine as
# the workers reach it.
cl <- parallel::makePSOCKcluster(rep(c("node1", "node2"), each = 8),
                                 master = "head.example.org",
                                 homogeneous = FALSE)
set.seed(2026)
res <- getARL(h = 10, k = 1, p0 = rep(0.2, 5), nRep = 1e6, cl = cl)
parallel::stopCluster(cl)
}
}
\keyword{datagen}
