% Written by hand in roxygen2's style; keep in step with R/front-kSearch.R.
\name{kSearch}
\alias{kSearch}
\title{Allowance with the quickest detection of a shift}
\description{
For every allowance \code{k} of a grid, finds with \code{\link{hSearch}}
the control limit \code{h} whose in-control ARL is \code{arl0}, then
estimates from one set of out-of-control runs the ARL \code{arl1} at that
\code{h}: the delay to detection of a change from \code{p0} to \code{p1}
after \code{tau} in-control observations. Every allowance uses the same
random numbers, so that differences in \code{arl1} between allowances are
not swamped by noise. The result is the \code{k} with the least
\code{arl1} among the allowances whose in-control ARL reaches the target.
}
\usage{
kSearch(p0, p1, arl0 = 370,
        kValues = (length(p0) - 1) * c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
        nRep = 10000, tau = 0, Lh = 0, Uh = NULL, tol = NULL,
        maxProbes = 50, n = 1, within = NULL, alpha = NULL, maxRL = 25001,
        weights = NULL, reference = NULL, model = NULL, coverage = 0.9,
        nBoot = 1000, nRepBoot = 300, nFit = NULL, pseudo = 0,
        delay = c("zero", "steady"), method = c("auto", "runs", "cycles"),
        cl = NULL, progress = dorvikProgress())
}
\arguments{
  \item{p0}{in-control category probabilities, as for \code{\link{getARL}};
    or a matrix of risk profiles, a row per case (see
    \code{\link{oddsShift}}; the default \code{kValues} then take its
    number of columns for \code{length(p0)}).}
  \item{p1}{category probabilities after the change point, as for
    \code{\link{getARL}} (matched to a named \code{p0} by name); with a
    matrix \code{p0}, the shift of every profile: a function of a profile
    (such as \code{oddsShift(ratio)}) or a matrix of the shifted profiles,
    row by row. The column names of the matrices, and the names of the
    ratios of \code{oddsShift()}, are matched by name in the same way.}
  \item{arl0}{target in-control ARL of every chart compared: a single finite
    number \eqn{> 1} and \eqn{<} \code{maxRL}.}
  \item{kValues}{the allowances to compare: a non-empty numeric vector,
    finite, \eqn{\ge 0}, without repeats, every entry below the largest
    statistic one observation can give from rest (see
    \code{\link{hSearch}}). Searched in increasing order. The default is
    explained under Details.}
  \item{nRep}{runs per allowance, for the search and for \code{arl1}: a
    single whole number \eqn{\ge 1}.}
  \item{tau}{change point for \code{arl1}: a single whole number from 0 to
    25000 (see \code{\link{getARL}}). With \code{delay = "steady"}, the
    change points of each allowance's delay profile (distinct whole numbers
    from 0, below \code{maxRL}; see \code{\link{delayProfile}}); when it is
    not given, 0 and a tenth, a quarter and half of the target \code{arl0}
    (rounded; with \code{within} and \code{alpha}, of the ARL they stand
    for).}
  \item{delay}{what \code{arl1} is: \code{"zero"} (the default) the
    ARL after a change at \code{tau}, in \code{\link{getARL}}'s
    convention; \code{"steady"} the steady-state delay of the allowance's
    \code{\link{delayProfile}} at its \code{h}: \code{nRep} in-control runs
    continued under \code{p1} from every change point of \code{tau} they
    survive, the steady-state delay being the conditional expected delay
    \eqn{E(T - \tau \mid T > \tau)}{E(T - tau | T > tau)} at the last
    change point (see there for the rule that says whether the profile has
    settled). On a cluster every allowance's profile runs on the same
    chunk streams (those of its out-of-control runs with \code{"zero"}).
    On a case mix (and from a \code{model}) the profile is that of the
    case mix with every profile shifted by \code{p1}.}
  \item{Lh, Uh, tol, maxProbes}{the settings of every allowance's search
    for \code{h}, as for \code{\link{hSearch}} (\code{tol = NULL}: its
    default for \code{nRep}).}
  \item{method}{the estimator of the run lengths, as for
    \code{\link{hSearch}}.}
  \item{weights}{with a matrix \code{p0} of risk profiles only: \code{NULL}
    (every profile equally likely) or a weight \eqn{\ge 0} per row of
    \code{p0}; see \code{\link{oddsShift}} for the design with a case mix.}
  \item{n}{observations per time point, for grouped data (see
    \code{\link{arlCurve}}); \code{arl0} and \code{arl1} are then in time
    points. A single whole number \eqn{\ge 1}; the default 1 is the chart of
    single observations.}
  \item{cl}{a cluster for all runs, or \code{NULL} (the default: serial);
    see \code{\link{dorvik-cluster}}.}
  \item{progress}{\code{TRUE} shows one
    \code{\link[utils]{txtProgressBar}} over the grid (the searches inside
    show none); the default, \code{\link{dorvikProgress}()}, shows it only in an interactive
    session whose output is a terminal or an R GUI console, never inside
    knitr nor while output is diverted by \code{sink} or
    \code{capture.output}.}
  \item{within, alpha}{a false-alarm target instead of \code{arl0}, as
    for \code{\link{hSearch}}: every allowance gets the smallest \code{h}
    with \eqn{P(RL \le within) \le alpha}{P(RL <= within) <= alpha} in
    control, so that the allowances are compared at equal false-alarm
    probability. The history then has a column \code{falseAlarm}, the
    probability at each \code{h}; \code{target} is \code{NA} and the
    result holds \code{within} and \code{alpha}. The in-control runs
    stop after \code{within + 1} time points, so \code{arl0} is a lower
    bound of the in-control ARL (see \code{\link{hSearch}}), and an
    allowance is slower after the shift than in control when \code{arl1}
    is not below \eqn{-within / \log(1 - P)}{-within / log(1 - P)}, the
    ARL of a geometric run length with its false-alarm probability P.}
  \item{maxRL}{the longest run simulated, for the in-control and the
    out-of-control runs alike (see \code{\link{hSearch}}); the default
    25001 is \code{\link{getARL}}'s cap. For a given \code{p0} only.}
  \item{reference}{in-control data to estimate \code{p0} from, instead of
    \code{p0}, as for \code{\link{hSearch}}: every allowance's limit is
    then the adjusted one, \code{hSearch(k, reference = )} (see
    \sQuote{Estimated p0} there), for an \code{arl0} or a
    \code{within}/\code{alpha} target, and \code{arl1} is that of the
    chart at the estimate with the data from \code{p1}. The default
    \code{kValues} then take the number of categories of the reference.}
  \item{coverage, nBoot, nRepBoot, nFit, pseudo}{with \code{reference}: the
    bootstrap's settings, as for \code{\link{hSearch}}. With \code{model}:
    \code{coverage}, \code{nBoot} (200 by default with a model) and
    \code{nRepBoot}, as for \code{hSearch(model = )}.}
  \item{model}{a risk model from \code{\link{riskModel}}, instead of
    \code{p0}: every allowance's limit is then the one
    \code{hSearch(k, model = )} gives, adjusted for the model's estimation
    error, and \code{arl1} is that of the chart at the fit's case mix with
    every profile shifted by \code{p1} (a function of a profile such as
    \code{\link{oddsShift}(ratio)}, or a matrix of the shifted profiles of
    the model's cases, row by row). See \sQuote{From a risk model} below.
    The default \code{kValues} then take the number of categories the
    model predicts.}
}
\details{
Every argument, including those passed on to \code{hSearch} for every
\code{k}, is checked before the first draw; a bad one stops with an error
that names it and says what is wrong.

\strong{The default grid.} The allowance is subtracted from the chart's
distance at every step, so its scale is the distance of one step from rest:
\eqn{(1 - p)/p} for the category observed, with mean \eqn{d - 1} over
\code{p0}, and exactly \eqn{d - 1} for every category when the
probabilities are equal. An allowance near \eqn{d - 1} cancels almost the
whole move of a typical observation: the chart resets nearly every step,
its statistic takes few values (the in-control ARL then jumps in steps, see
\code{\link{hSearch}}), and it reacts to a shift only when the shift has
already pushed single observations far out; with equal probabilities an
allowance of \eqn{d - 1} or more never lets the chart leave 0. Useful
allowances therefore lie well below \eqn{d - 1}; in trial runs (\eqn{d = 5},
\code{tau = 100}) the best
allowance for moderate to large shifts lay between about 1 and 10 percent of
\eqn{d - 1}, smaller for smaller shifts. The default grid spans 1 to 50
percent of \eqn{d - 1}, denser at the small end. With \code{tau = 0} (a
shift present from the first observation) the smallest allowances tend to
win; a positive \code{tau} gives the chart time to settle and is closer to
a shift that arrives during monitoring. \code{delay = "steady"} chooses on
the delay of a shift that comes once the chart has settled in control,
whatever the time it came: small allowances, whose statistic wanders far
from 0 in control, lose much of the edge they have from rest.

\code{k = 0} is accepted, but the chart then never shrinks its sums: its
statistic compares all observations since the start, its in-control run
lengths are very skewed, and an ARL alone describes them poorly.

\strong{Common random numbers.} Serially, the generator's state at the
call is restored before each allowance: every allowance's in-control runs
start from the same stream, and its out-of-control runs follow on the
stream after them. The fresh runs of the allowance picked (below) draw
from two L'Ecuyer-CMRG streams made from \code{runif(6)} on the generator
after the last (largest) allowance's runs, and the session's
\code{.Random.seed} is then put back: afterwards it is the state after the
last allowance's runs and those six uniforms, and the generator's kind is
the caller's. On a cluster, one set of chunk streams serves the in-control
runs of every allowance, a second set the out-of-control runs, and two
more the fresh runs (the caller's \code{.Random.seed} advances by
\code{runif(6)} once); the result is the same for any number of workers.
Either way \code{set.seed} before the call fixes the result.

Only the chosen allowance's search keeps its runs' paths (for
\code{\link{runLengths}}); the others keep their curves without them.

\strong{Fresh runs for the allowance picked.} The allowance whose \code{h}
came out low by chance also looks quickest, so the values that decided the
choice are biased (a winner's curse, growing with the grid). The allowance
picked is therefore searched again, on runs that took no part in the
choice: its \code{h}, \code{arl0} and \code{arl1} in the result come from
a fresh \code{hSearch} (in \code{search}) and fresh out-of-control runs at
that \code{h}, while \code{history} keeps the values of the choice. This
costs about one allowance more. Should the fresh search not reach the
target, the choice's values are reported with a warning.

\strong{Comparable charts.} Every allowance is judged at its own \code{h}
at or above the target: \code{arl1} is never bought with a looser chart.
An allowance whose in-control ARL cannot be brought to the target (the
search's error, kept in \code{searches}) is flagged in the history
(\code{reached = FALSE}) and never chosen; one whose ARL jumps past the
target by a true step is used at the smallest \code{h} above the step
(\code{exact = FALSE}; its \code{arl0} is above the target, so the
comparison is conservative for it). An allowance whose \code{arl1} is not
below its own \code{arl0} gives a chart that is slower after the shift than
between its false alarms (with rare categories small allowances can): it is
flagged (\code{slower = TRUE}) and never chosen. When the least
\code{arl1} lies at an end of the grid, the warning says so: the best
allowance may lie beyond it (not below \code{k = 0}). At the lower end,
extend the grid down to \code{k = 0}: small shifts are often detected
soonest by the smallest allowances, and a grid that starts at 0 ends the
question. Where the least \code{arl1} and its neighbour's differ by less
than twice their combined standard error, the warning says so too:
allowances near that end detect the shift about equally soon, and any of
them will do. When the least
\code{arl1} is not below the target \code{arl0}, a warning says that no
allowance of the grid detects this shift sooner than the false-alarm
spacing asked for. If no allowance qualifies, the error (of class
\code{"dorvikNoAllowance"}) says for each allowance why and what to change.
The only error of a search that \code{kSearch} takes as an allowance's
failure is its own \code{"dorvikUnreachable"}; any other error ends it.
\code{p1} equal to \code{p0} (no shift) is refused.

\strong{Interrupts and errors.} An interrupt (Ctrl-C) or an error such as
a time limit ends \code{kSearch}, and the whole evaluation, as everywhere in
R. On its way out it keeps the allowances done so far, and a message says
so: \code{\link{stoppedSearch}()} returns them afterwards, as an object of
this class with \code{status = "interrupted"} (the pick among them from the
values of the choice, without fresh runs).

\strong{From a reference.} With \code{reference} the allowances are
compared at equal guarantee: every allowance's limit is the adjusted limit
of \code{\link{hSearch}(k, reference = )}, whose true in-control ARL (or
false-alarm probability) meets the target with probability
\code{coverage} over the reference. Every allowance starts from the same
generator state, as without a reference, so that its bootstrap draws the
same references, and its limit is the one \code{hSearch(k, reference = )}
gives after the same \code{set.seed}. The fresh runs of the allowance
picked are a fresh adjusted design. An allowance whose target cannot be
guaranteed is never chosen, as one that cannot reach it. It costs one
adjusted design per allowance, about 5 to 6 plug-in searches each (see
\code{\link{hSearch}}).

\strong{From a risk model.} With \code{model} the allowances are compared
at equal guarantee for a risk-adjusted chart whose profiles come from a
model fitted to reference cases: the model is fitted once, before the
first draw (its profiles of the chart's cases are the case mix of
\code{arl0} and \code{arl1}, and every allowance is checked against
them), and every allowance's limit is the adjusted limit of
\code{hSearch(k, model = )} (see \code{\link{riskModel}}). Every allowance
starts from the generator's state after that fit, so that its bootstrap
resamples the same reference cases (unless a resample is drawn again for
that \code{k}) and its limit is the one \code{hSearch(k, model = )} gives
after the same \code{set.seed}; its out-of-control runs follow on the
generator after its design. The fresh runs of the allowance picked are a
fresh design from the model, on the fresh streams. As with
\code{hSearch(model = )}, \code{p0}, \code{reference}, \code{within},
\code{alpha}, \code{cl}, \code{pseudo}, \code{nFit}, \code{maxRL} and
\code{weights} are refused (the cases' weights go to
\code{riskModel()}). Each allowance costs one design from the model: its
\code{nBoot} refits and their replicates' runs.

\code{arl1} is an estimate with standard error \code{SE1}; where the
\code{arl1} of two allowances differ by less than a few standard errors,
the choice between them is not decided by the simulation.
}
\value{
An object of class \code{c("dorvikKSearch", "dorvikSearch")} (with
\code{reference}, \code{c("dorvikAdjustedKSearch",
"dorvikKSearch", "dorvikSearch")}; with \code{model},
\code{c("dorvikRiskKSearch", "dorvikAdjustedKSearch", "dorvikKSearch",
"dorvikSearch")}), a list with components
  \item{k, h, arl0, arl1}{the allowance with the least \code{arl1}, and
    from its fresh runs its control limit, its in-control ARL estimate and
    its out-of-control ARL; \code{SE0} and \code{SE1} are the standard
    errors of \code{arl0} and \code{arl1}.}
  \item{history}{a data frame with one row per allowance, sorted by
    \code{k}: \code{k}, \code{h}, \code{arl0} and its standard error
    \code{SE0}, \code{arl1} and \code{SE1}, \code{reached} (the in-control
    ARL reaches the target), \code{exact} (no true step past it),
    \code{capped1} (out-of-control runs that reached the cap) and
    \code{slower} (\code{arl1} not below its own \code{arl0}: never
    chosen); with \code{delay = "steady"} also \code{settled}, whether the
    allowance's delay profile settled before its last change point (a
    warning names those that did not). These are the values of the choice.}
  \item{searches}{the \code{\link{hSearch}} result for every allowance, in
    the order of \code{history}, or the text of its error.}
  \item{steps}{where some allowance's limit lies just above a step of the
    in-control ARL that the target (with \code{reference} the raised one)
    lies across (one observation of a rare category from rest; see
    \code{step} in \code{\link{hSearch}}): a data frame with a row per such
    allowance, \code{k}, the step's level \code{at}, the ARL \code{below}
    and \code{above} it, the \code{category} whose single observation
    reaches it, \code{taken} (the limit below it taken by its guarantee)
    and \code{nearK}, the nearest allowance of the grid whose limit lies
    across no step (\code{NA} for none). Absent without such a step;
    \code{print} and \code{summary} name them.}
  \item{search, fresh}{the fresh \code{hSearch} result of the allowance
    picked, and \code{TRUE} when \code{h}, \code{arl0} and \code{arl1}
    come from fresh runs (\code{NULL} and \code{FALSE} otherwise).}
  \item{target, p0, p1, nRep, tau, n, delay}{the inputs used (\code{p0} and
    \code{p1} named by the categories of a named \code{p0}); with
    \code{reference}, \code{p0} is the estimate, named by category.}
  \item{coverage, nBoot, nFit, nRepBoot, m, counts, pseudo}{with
    \code{reference} only: the bootstrap's settings, the
    reference's size and its counts per category; \code{history} then has
    a column \code{ratio}, every allowance's raise of the target (see
    \code{\link{hSearch}}). With \code{model} the same fields, as
    \code{hSearch(model = )} has them: \code{p0} is the case mix of the
    fit's profiles (named by the columns \code{predict} returns),
    \code{nFit = nBoot}, \code{m} the number of reference cases,
    \code{counts} \code{NULL}, and besides \code{riskModel = TRUE},
    \code{cases} (the number of the chart's cases) and \code{profiles}
    (the fit's profiles of the cases, a row per case).}
  \item{messages}{the findings of the search, each given as a warning of
    its own: a character vector, empty when there are none.}
  \item{status}{\code{"interrupted"} for a partial result (see
    \code{\link{stoppedSearch}}), else \code{"done"}.}
  \item{nObs}{observations simulated in all.}
It has methods for \code{\link[=print.dorvikKSearch]{print}} (the library's
kSearch report, then the standard errors of the values it reports),
\code{summary} (the chart returned, from the fresh runs where it has them,
next to the grid's row of the same allowance, whose arl1 the choice made
low) and \code{\link[=plot.dorvikKSearch]{plot}}.
}
\seealso{\code{\link{hSearch}}, \code{\link{arlCurve}}, \code{\link{getARL}},
\code{\link{delayProfile}},
\code{\link{stoppedSearch}}}
\examples{
set.seed(1)
p0 <- rep(0.25, 4)
p1 <- c(0.45, 0.2, 0.2, 0.15)
res <- kSearch(p0, p1, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 300,
               tau = 10, progress = FALSE)
res
res$history
plot(res)
# The same grid chosen on the steady-state delay instead.
set.seed(1)
steady <- kSearch(p0, p1, arl0 = 40, kValues = c(0.1, 0.3, 0.9), nRep = 300,
                  progress = FALSE, delay = "steady")
steady$history[, c("k", "h", "arl1", "SE1", "settled")]
# From a logistic risk model fitted to 150 reference cases: the shift
# doubles the odds of death of every case.
set.seed(1)
ref <- data.frame(age = rnorm(150, 60, 10))
ref$died <- rbinom(150, 1, plogis(-2 + 0.05 * (ref$age - 60)))
model <- riskModel(ref,
  fit = function(d) glm(died ~ age, binomial, data = d),
  predict = function(f, cases) {
    p <- predict(f, cases, type = "response")
    cbind(alive = 1 - p, died = p)
  },
  cases = data.frame(age = seq(40, 80, by = 10)))
set.seed(2)
risk <- kSearch(p1 = oddsShift(c(alive = 1, died = 2)), model = model,
                arl0 = 50, kValues = c(0.02, 0.1, 0.3), nRep = 500, nBoot = 50,
                nRepBoot = 150, progress = FALSE)
risk$history[, c("k", "h", "ratio", "arl1", "SE1")]
}
\keyword{design}
