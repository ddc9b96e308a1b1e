% Written by hand in roxygen2's style; keep in step with R/front-hSearch.R.
\name{hSearch}
\alias{hSearch}
\title{Control limit for a target in-control average run length}
\description{
Finds the control limit \code{h} of the category CUSUM chart with allowance
\code{k} whose in-control average run length (ARL; \code{p1 = p0},
\code{tau = 0}) is the target \code{arl0}, from one set of \code{nRep}
simulated runs: the runs are continued to a rising level until their
estimated ARL curve (see \code{\link{arlCurve}}) reaches the target, and the
curve is then inverted exactly.
}
\usage{
hSearch(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
        tol = min(0.5, 1.5 / sqrt(nRep)), maxProbes = 50, n = 1,
        within = NULL, alpha = NULL, maxRL = 25001, weights = NULL,
        reference = NULL, model = NULL, coverage = 0.9, nBoot = 1000,
        nRepBoot = 300, nFit = NULL, pseudo = 0, replicates = "bootstrap",
        method = c("auto", "runs", "cycles"), cl = NULL,
        progress = dorvikProgress())
}
\arguments{
  \item{k}{allowance: a single finite number \eqn{\ge 0}, below
    \eqn{(1 - p)/p} for the least likely category of \code{p0} (the largest
    statistic one observation can give from rest; with a larger allowance
    the chart resets at every step and never signals).}
  \item{p0}{in-control category probabilities, as for \code{\link{getARL}};
    or a matrix of risk profiles, a row per case, for the risk-adjusted chart
    (see \code{\link{oddsShift}}); or a known schedule of probabilities
    and counts per time point, \code{\link{schedule}(p0, n)}, designed with
    \code{within} (at most its number of time points) and \code{alpha},
    without \code{n} or \code{maxRL}. Give either \code{p0} or \code{reference}.
    The names of \code{p0} (the column names of the profiles; the
    categories of \code{reference}) name the categories of the result, so
    that \code{catCusum(x, design = )} reads the data's categories by name.}
  \item{arl0}{target in-control ARL: a single finite number \eqn{> 1} and
    \eqn{<} \code{maxRL} (the cap on a run's length).}
  \item{nRep}{the number of runs: a single whole number \eqn{\ge 1}.}
  \item{Lh}{the smallest \code{h} considered: a single finite number
    \eqn{\ge 0}; the climb starts there.}
  \item{Uh}{the largest \code{h} the runs may be continued to: a single
    finite number \eqn{>} \code{Lh}, or \code{NULL} (the default: no
    limit but the cap of \code{maxRL} time points per run).}
  \item{tol}{the largest share of capped runs tolerated at the returned
    \code{h} (such an estimate is low by about that share), and the least
    relative jump past the target that counts as a step (see Details). A
    single number in \eqn{(0, 1)}; the default is one and a half standard
    errors' worth, \eqn{1.5/\sqrt{nRep}}{1.5 / sqrt(nRep)}, but at most
    0.5 (\code{min(0.5, 1.5 / sqrt(nRep))}).}
  \item{maxProbes}{the most levels the runs may be continued to: a whole
    number \eqn{\ge 2}.}
  \item{weights}{with a matrix \code{p0} of risk profiles only: \code{NULL}
    (every profile equally likely) or a weight \eqn{\ge 0} per row of
    \code{p0}; see \code{\link{oddsShift}} for the design with a case mix.}
  \item{n}{observations per time point, for grouped data (see
    \code{\link{arlCurve}}): the chart is designed for a target ARL in time
    points. A single whole number \eqn{\ge 1}; with \code{n = 1} (the
    default) every result is that of the chart of single observations.}
  \item{method}{the estimator of the run lengths: \code{"auto"} (the
    default) chooses it for the design, which is \code{"runs"} in this
    version; \code{"runs"} simulates whole runs; \code{"cycles"} is
    reserved for an estimator of high targets and refused in this version.}
  \item{cl}{a cluster, or \code{NULL} (the default: serial); see
    \code{\link{dorvik-cluster}}.}
  \item{progress}{\code{TRUE} shows a \code{\link[utils]{txtProgressBar}}
    that moves with the work done (the ARL reached over the target);
    the default, \code{\link{dorvikProgress}()}, shows it only in an interactive
    session whose output is a terminal or an R GUI console, never inside
    knitr nor while output is diverted by \code{sink} or
    \code{capture.output}.}
  \item{reference}{in-control data to estimate \code{p0} from, in any form
    \code{\link{estimateP0}} takes (category labels, a factor, a count
    matrix or a one-way table of counts). The limit is then adjusted for
    the estimation (see \sQuote{Estimated p0}), for an \code{arl0} or a
    \code{within}/\code{alpha} target.}
  \item{coverage}{with \code{reference}: the probability, over the
    reference sample, that the chart's true in-control ARL is at least
    \code{arl0} (with \code{within} and \code{alpha}: that its true
    \eqn{P(RL \le within)}{P(RL <= within)} is at most \code{alpha}). A
    single number in \eqn{(0, 1)}; default 0.9.}
  \item{nBoot}{with \code{reference}: the bootstrap references drawn, a
    whole number of at least 50 and at least \eqn{5 / (1 - coverage)}{5 /
    (1 - coverage)} (so that 5 lie above the coverage quantile).}
  \item{model}{a risk model from \code{\link{riskModel}} (reference cases,
    the rules that fit the model and predict the profiles, the chart's
    cases), instead of \code{p0} and \code{reference}: the limit of the
    risk-adjusted chart adjusted for the model's estimation error, so that
    the true in-control ARL is at least \code{arl0} with probability
    \code{coverage} (a bootstrap of the reference cases; \code{nBoot} is
    200 by default there). See \code{\link{riskModel}}.}
  \item{nFit}{with \code{reference}: how many of the bootstrap references
    are simulated (the first \code{nFit}), the replicates the ratio is
    fitted on (see \sQuote{Estimated p0}): \code{NULL} (the default: three
    times the fit's coefficients, at least 50, at most \code{nBoot}; 50 for
    d = 2 to 5, 63 for d = 6, \eqn{3(d + 1)}{3 (d + 1)} beyond) or a whole
    number from 20 to \code{nBoot}, at least 10 more than the fit's
    coefficients. \code{nFit = nBoot} simulates every reference.}
  \item{replicates}{with \code{reference} and an \code{arl0} target:
    \code{"bootstrap"} (the default: references drawn from the estimate,
    see \sQuote{Estimated p0}) or \code{"posterior"}: draws of p0 from its
    posterior given the reference's counts, Dirichlet(counts + 1), each
    standing for the truth; the chart at the estimate is run on data from
    each draw, its limit for \code{arl0} there found (\code{nRepBoot}
    runs), and the limit returned is the \code{coverage} quantile of those
    limits, so that the true in-control ARL is at least \code{arl0} with
    posterior probability \code{coverage}. \code{nFit} draws where given,
    else \code{min(nBoot, 200)}. Meant for a reference where a category has
    only 0 to 3 counts: the bootstrap's references, drawn from the
    estimate, rarely hold such a category more often than the reference
    did, and its guarantee can then fail badly (a design from a reference
    warns of such a category, with its counts and what they mean for the
    ARL). It is often far more conservative (a rare category's share may
    be several times its estimate).}
  \item{nRepBoot}{with \code{reference}: the runs of each simulated
    replicate's search, a whole number \eqn{\ge 100}.}
  \item{pseudo}{with \code{reference}: the count added to every category
    before the shares are taken (see \code{\link{estimateP0}}); default 0,
    where every category must occur in the reference.}
  \item{within, alpha}{a target on the false-alarm probability instead of
    \code{arl0}: the smallest \code{h} whose in-control probability of a
    signal within \code{within} time points, \eqn{P(RL \le within)}{P(RL
    <= within)}, is at most \code{alpha}. \code{within} a single whole
    number from 1 to \code{maxRL - 1}, \code{alpha} a single number in \eqn{(0, 1)};
    both or neither, and not with \code{arl0}. With \code{p0} or with
    \code{reference} (see \sQuote{Estimated p0}).}
  \item{maxRL}{the longest run simulated, in time points: a single whole
    number \eqn{\ge 2}. A run that has not signalled by then ends there
    and counts as \code{maxRL} (it is capped). The default, 25001, is the
    cap of \code{\link{getARL}}, so results are those of the chart
    \code{getARL} simulates; a larger one lets high in-control ARLs be
    designed (memory and time stay in proportion to the observations
    simulated).
    For a given \code{p0} only; \code{within} must be below it.}
}
\details{
Every argument is checked before the first draw; a bad one stops with an
error that names it and says what is wrong. How the search works, and the
trials that check it, are in \code{vignette("method", package = "dorvik")};
in short:

\strong{The climb.} All \code{nRep} runs start at level \code{Lh} and are
continued to a rising level, each from where it paused, until the ARL at
the level reaches the target; so a search simulates about as many
observations as one set of runs at the target,
\eqn{arl_0 \times nRep}{arl0 x nRep}, in 10 to 20 levels. Each level is
forecast from the slope of log ARL below it and tried first on a pilot of
the first \eqn{nRep/16}{nRep / 16} runs.

\strong{The inversion.} The returned \code{h} lies in the first piece of
the estimated curve whose ARL is at or above the target: the smallest
\code{h} range at the target, whose ARL estimate \code{arl0} is reported
with its standard error \code{SE}. \code{h} is the middle of that piece,
\code{[Lh, Uh)} in the result; every \code{h} there has the same estimate.
A returned \code{h} never lies within rounding of a level where runs
signal.

\strong{Steps.} With a large allowance the statistic takes few values, and
the ARL jumps as \code{h} passes them. A jump that moves at least three
distinct runs at one level is a true step of the chart, not noise. When
such a step carries the ARL across the target by more than \code{tol}
(relative), the target cannot be hit exactly: the smallest \code{h} whose
ARL is at or above the target is returned (just above the step's level),
with a warning that gives the ARL on both sides; \code{exact = FALSE},
\code{status = "step"}. Where the piece just below a jump misses the
target by less than 2 standard errors, the search adds runs (at most
\eqn{8 \times nRep}{8 x nRep}, counted in \code{extraRuns}) until that
piece is resolved either way. A jump past the target that moves single
runs means too few runs (say \code{nRep = 1}): the warning says so and
\code{exact = FALSE}.

\strong{Unreachable targets.} The search stops with an error (of class
\code{"dorvikUnreachable"}) when the target cannot be reached: the ARL at
\code{Uh} or after \code{maxProbes} levels is still below it; the ARL at
\eqn{h = 0}, or at \code{Lh}, is already above it (by more than
\code{tol}); or so many runs reach the cap of \code{maxRL} time points
where the ARL crosses the target that its estimate there is low by more
than \code{tol}. Where a true step carries the ARL from below the target
to beyond the cap's reach, a message says so as soon as the first runs
show it.

\strong{A false-alarm target.} With \code{within} and \code{alpha} the
runs climb until \eqn{P(RL \le within)}{P(RL <= within)} at the level is
at most \code{alpha}, and that probability (see \code{\link{pRunLength}})
is inverted exactly on the same runs, with the same care at true steps.
The in-control runs stop after \code{within + 1} time points, so a search
costs at most \eqn{nRep \times (within + 1)}{nRep x (within + 1)} time
points however large the ARL; \code{arl0} is then a lower bound of the
in-control ARL (\code{arl0Lower = TRUE}). The result has in addition
\code{within}, \code{alpha}, \code{falseAlarm} (the probability at
\code{h}) and \code{falseAlarmSE}; its class is
\code{c("dorvikAlarmSearch", "dorvikHSearch", "dorvikSearch")}, whose
\code{\link[=plot.dorvikAlarmSearch]{plot}} draws the probability against
\code{h}.

\strong{Estimated p0.} A chart designed at an estimate of \code{p0} as if
it were the truth (the plug-in limit) often has a true in-control ARL far
below the target: with 100 reference observations of 5 categories, three
charts in four give more false alarms than asked for. With
\code{reference} the limit is raised so that the true in-control ARL of
the chart built on the estimate is at least \code{arl0} with probability
\code{coverage} over the reference sample, by a parametric bootstrap of
the reference: \code{nBoot} references are drawn from the estimate, the
first \code{nFit} of them are simulated (\code{nRepBoot} runs each) to
find by how much the ARL at the estimate must exceed the target, and a
quadratic fit of that ratio carries it to all of them. \code{ratio} is the
ratio's \code{coverage} quantile; the returned \code{h} is where the
plug-in runs reach the target times \code{ratio}. The fit's check is
printed, and a warning says where the fit misses. A bootstrap reference
whose estimate gives no chart is drawn again (\code{redrawnBoot}). With
\code{within} and \code{alpha} the guarantee is on the false-alarm
probability, in the scale \eqn{-\log(1 - P)}{-log(1 - P)}, and the
plug-in runs climb to the probability asked of the estimate,
\code{alphaAdjusted}.

The guarantee is approximate: the bootstrap stands in for the unknown
truth. In trials its coverage at nominal 0.9 was 0.88 to 1 (the plug-in
limit's 0.07 to 0.53), with a median true in-control ARL 1.2 to 1.8 times
the target; with few observations of a category it is more approximate.
\code{\link{referenceSize}} shows, before the reference is collected, how
large it should be; \code{\link{chartGuarantee}} what a limit already
chosen guarantees.

\strong{Interrupts and errors.} An interrupt (Ctrl-C) or an error such as
a time limit (\code{\link{setTimeLimit}}) ends the search, and the whole
evaluation, as everywhere in R: a loop of searches ends at the first. On
its way out the search keeps what it has, and a message says so:
\code{\link{stoppedSearch}()} returns it afterwards, an object of this
class (a false-alarm search keeps \code{"dorvikAlarmSearch"}) with
\code{status = "interrupted"}: the levels so far and the curve of the
runs, but no \code{h}.

No function of the package calls \code{set.seed}: \code{set.seed} before the
search fixes its result. The generator's stream is consumed run after run at
each level.
}
\value{
An object of class \code{c("dorvikHSearch", "dorvikSearch")} (every
search result is a \code{"dorvikSearch"}; each kind of search is a class
of its own, below), a list with components
  \item{h}{the control limit found.}
  \item{arl0}{the ARL estimate at \code{h}, and \code{SE} its standard
    error.}
  \item{target}{the target \code{arl0}.}
  \item{Lh, Uh}{the piece of the curve \code{h} lies in: the same estimate
    for every control limit in \code{[Lh, Uh)}.}
  \item{history}{a data frame with one row per level the runs were continued
    to, then one for the returned \code{h}: \code{h}, \code{arl0} (the
    curve's estimate there), \code{SE} and \code{capped} (runs at the
    cap).}
  \item{exact}{\code{FALSE} when a true step carries the ARL across the
    target, or too few runs place \code{h} past it.}
  \item{status}{\code{"converged"}, \code{"step"} or \code{"interrupted"}.}
  \item{messages}{the findings of the search, each given as a warning of
    its own: a character vector, empty when there are none.}
  \item{arlBelow, stepAt}{the ARL just below the jump that crosses the
    target, and for a step its level.}
  \item{nProbes, nObs}{the rows of \code{history}, and the observations
    simulated (extra runs included).}
  \item{extraRuns}{the runs added to resolve the piece below a jump (see
    Details), 0 for none.}
  \item{k, p0, nRep, n, tol, maxProbes}{the inputs used.}
  \item{step}{where the target lies across a step of the ARL at the
    returned limit (one observation of a rare category from rest: the ARL
    jumps there, at least 1.25 times): a list with its level \code{at}, the
    ARL \code{below} and \code{above} it, the \code{category} whose single
    observation reaches it, the limit below it \code{hBelow}, and
    \code{allowance}, the nearest allowance among k times 0.9, 1.1, ...,
    0.5, 1.5 whose limit for the same target lies across no step
    (\code{list(k, h, arl0)} from 2000 runs; \code{NULL} for none). With
    \code{reference} the target is the raised one at the estimate, and the
    limit below the step is checked by its own guarantee: \code{bound}, the
    lower \code{coverage} bound of its true in-control ARL (the bootstrap
    charts run at that limit, as \code{\link{chartGuarantee}} reads a
    chart at its own limit), and \code{taken} = \code{bound >= arl0}: then
    it is the limit returned and \code{hAbove} the one above. Absent
    without such a step. \code{print} and \code{summary} name it.}
  \item{curve}{the final in-control curve, an \code{\link{arlCurve}}
    object: of the \code{nRep} runs, or with extra runs that resolved the
    piece below a jump of all \code{nRep + extraRuns} runs, valid up to a
    level in that piece (the history's levels are read from the curve of
    the \code{nRep} runs).}
With \code{reference} the class is \code{c("dorvikAdjustedSearch",
"dorvikHSearch", "dorvikSearch")} (with \code{replicates = "posterior"},
\code{c("dorvikPosteriorSearch", "dorvikAdjustedSearch", "dorvikHSearch",
"dorvikSearch")}, with the fields \code{replicates}, \code{prior}, the
Dirichlet prior's count, and \code{laws}, the draws of p0, besides), \code{h} is the adjusted limit and \code{arl0} its
in-control ARL if the data followed the estimate (the plug-in runs
continued to it; the last row of \code{history}); \code{p0} is the
estimate, named by category; \code{status}, \code{exact}, \code{arlBelow}
and \code{stepAt} describe the plug-in search. The result also has
  \item{hPlugin, arl0Plugin, SEPlugin}{the plug-in limit and its in-control
    ARL at the estimate; \code{messagesPlugin} the plug-in search's notes.}
  \item{coverage, nBoot, nFit, nRepBoot, pseudo}{the bootstrap's settings.}
  \item{m, counts}{the reference's size and its counts per category.}
  \item{ratio}{the coverage quantile of the replicates' ratios: the
    adjusted limit's in-control ARL at the estimate is at least
    \code{ratio * target}.}
  \item{fit}{the fit of the log ratios: \code{coefficients}, \code{rank},
    \code{R2}, \code{residualSD}, \code{noiseSD} (the replicates' Monte
    Carlo noise in the log ratio, from their standard errors),
    \code{misfit} (the residual variance beyond the noise, as a share of
    the log ratios' variance), \code{lower} and \code{median} (the 10\%
    and 50\% points of the ratio's fitted distribution) and \code{fitted}
    (every reference's fitted ratio); \code{NA} where there was no fit.}
  \item{boot}{a data frame with one row per simulated replicate: its chart's limit
    \code{h} for the target with the data from the estimate (\code{Inf}
    where it cannot be reached), \code{arl0} and \code{SE} there;
    \code{arlOwn}, the chart's in-control ARL at \code{h} with the data
    from its own estimate (\code{SEOwn} its standard error), and
    \code{ratio} = \code{arlOwn / target};
    \code{reached}, \code{capped} (runs at the cap in \code{arlOwn}), and
    \code{empty} (its reference had an empty category).}
  \item{emptyBoot, redrawnBoot}{the bootstrap references with an empty
    category (of \code{nBoot}), and those drawn again.}
A false-alarm design from a reference (class
\code{c("dorvikAdjustedSearch", "dorvikAlarmSearch", "dorvikHSearch",
"dorvikSearch")}) has these fields too, with \code{falseAlarm} the
probability at the adjusted limit if the data followed the estimate, and
  \item{alphaAdjusted}{the probability asked of the estimate,
    \eqn{1 - (1 - alpha)^{1/ratio}}{1 - (1 - alpha)^(1 / ratio)}.}
  \item{falseAlarmPlugin}{the plug-in limit's probability at the estimate.}
It has methods for \code{\link[=print.dorvikHSearch]{print}} (the library's
hSearch report) and \code{\link[=plot.dorvikHSearch]{plot}}; those of an
adjusted design add what the bootstrap gives (an adjusted false-alarm
design is drawn as a false-alarm search).
}
\section{Designs}{
A design is one combination of an in-control model (a known \code{p0}; a
case mix, the matrix \code{p0} of risk profiles with its \code{weights};
a known \code{\link{schedule}}; an estimate from a \code{reference}; the
fit of a risk \code{model}, see \code{\link{riskModel}}), a target
(\code{arl0}, or \code{within} and \code{alpha}) and the observations per
time point \code{n}. Every combination a function accepts is checked before
the first draw; the others are refused with an error that says why. In the
table the targets are \code{arl0}; within, a false-alarm target
(\code{within} and \code{alpha}); and given h, none: the limit is given.
\dQuote{no (5)} is a refusal, for the reason numbered below; a blank is an
argument the function does not have.
\tabular{lllllll}{
  function \tab target \tab p0 \tab mix \tab schedule \tab reference \tab
    model \cr
  \code{hSearch} \tab arl0 \tab yes \tab yes \tab no (5) \tab yes \tab yes \cr
  \code{hSearch} \tab within \tab yes \tab yes \tab yes \tab yes \tab no (6) \cr
  \code{kSearch} \tab arl0 \tab yes \tab yes \tab no (5) \tab yes \tab yes \cr
  \code{kSearch} \tab within \tab yes \tab yes \tab no (5) \tab yes \tab no (6) \cr
  \code{referenceSize} \tab arl0 \tab yes \tab no (1) \tab no (5) \tab no (3) \tab \cr
  \code{referenceSize} \tab within \tab no (4) \tab no (1) \tab no (5) \tab no (3) \tab \cr
  \code{getARL} \tab given h \tab yes \tab yes \tab no (5) \tab no (2) \tab \cr
  \code{arlCurve} \tab given h \tab yes \tab yes \tab yes \tab no (2) \tab \cr
  \code{arlProfile} \tab given h \tab yes \tab yes \tab no (5) \tab no (2) \tab \cr
  \code{delayProfile} \tab given h \tab yes \tab yes \tab no (5) \tab no (2) \tab \cr
  \code{chartGuarantee} \tab given h \tab \tab \tab \tab yes \tab \cr
}
Every combination accepted takes every \code{n >= 1}, a case mix with
\code{n > 1} too (each time point draws one profile and \code{n}
observations from it, the layout \code{\link{catCusum}} reads for grouped
risk-adjusted data); a schedule holds its own \code{n}. \code{maxRL} goes
with a known \code{p0} or a case mix; with a reference or a risk model the
runs stop at the default cap, 25001, and a schedule's after its last time
point. \code{runLengths}, \code{pRunLength} and \code{quantile} read the
runs of a result of these functions.
The refusals:
\enumerate{
  \item A reference with a case mix (\code{p0} and \code{reference}
    together are refused everywhere): a reference is a count sample of one
    in-control distribution, and the bootstrap redraws those counts; the
    profiles of a case mix come from a risk model fitted elsewhere, whose
    estimation error such counts do not describe, so no adjustment of the
    limit could claim the coverage. Design on the case mix as known, or
    give the model that fits them, \code{hSearch(model = )} (see \code{\link{riskModel}}).
  \item The evaluations at a given \code{h} with a reference: they estimate
    the run length of a given chart, and the chart of a reference is its
    estimate, \code{\link{estimateP0}(reference)}, which they take as
    \code{p0} (and the data's law as \code{p1}); the estimate's
    uncertainty bears on how \code{h} is chosen, which they do not do.
  \item \code{referenceSize} with a reference: it plans the reference before
    it is collected, for a planning \code{p0}; for a reference at hand,
    \code{hSearch(reference = )} gives the adjusted limit itself.
  \item \code{referenceSize} on a false-alarm target: it shows the true
    in-control ARL of sampled designs; the same on
    \eqn{P(RL \le within)}{P(RL <= within)} is not offered.
  \item A schedule where an ARL or a shift is asked for: a schedule is in
    control and its runs end after its last time point, so it has no ARL
    of its own and no shift to detect; it is designed on the false-alarm
    probability within it, \code{hSearch(k, p0, within =, alpha =)}, and
    read with \code{arlCurve()} and \code{\link{pRunLength}}.
  \item A risk model on a false-alarm target: the design from a fitted
    risk model adjusts the limit for an \code{arl0} target only.
}
}
\seealso{
\code{\link{kSearch}}, which runs the search for a grid of allowances;
\code{\link{arlCurve}}; \code{\link{getARL}}; \code{\link{stoppedSearch}};
\code{\link{schedule}} for a design on a known schedule.
}
\examples{
set.seed(1)
res <- hSearch(k = 1, p0 = rep(0.25, 4), arl0 = 50, nRep = 400,
               progress = FALSE)
res
res$history
plot(res)
# On a false-alarm probability: at most 10\% of charts signal within 50
set.seed(1)
fa <- hSearch(k = 0.5, p0 = rep(0.25, 4), within = 50, alpha = 0.1, nRep = 400,
              progress = FALSE)
c(h = fa$h, P = fa$falseAlarm, arl0 = fa$arl0)
# Across a true step: d = 3 equal categories, k = 1
set.seed(1)
step <- suppressWarnings(hSearch(1, rep(1/3, 3), arl0 = 370, nRep = 400,
                                 progress = FALSE))
c(step$h, below = step$arlBelow, above = step$arl0)
# p0 estimated from 300 reference observations: the limit adjusted so that
# the true in-control ARL is at least 100 with probability 0.9
set.seed(2)
ref <- factor(sample(c("a", "b", "c"), 300, TRUE, prob = c(.5, .3, .2)))
adj <- hSearch(k = 0.2, reference = ref, arl0 = 100, nRep = 2000,
               nBoot = 200, nRepBoot = 300, progress = FALSE)
c(adjusted = adj$h, plugIn = adj$hPlugin)
# The same reference, a false-alarm target: at most 10\% of charts signal
# within 50 time points, with probability 0.9 over the reference
set.seed(2)
fa <- hSearch(k = 0.2, reference = ref, within = 50, alpha = 0.1, nRep = 2000,
              nBoot = 200, nRepBoot = 300, progress = FALSE)
c(adjusted = fa$h, plugIn = fa$hPlugin, alphaAtEstimate = fa$alphaAdjusted)
}
\keyword{design}
