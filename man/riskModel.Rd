% Written by hand in roxygen2's style; keep in step with R/model-riskmodel.R
% and R/design-riskmodel.R.
\name{riskModel}
\alias{riskModel}
\alias{print.dorvikRiskModel}
\alias{summary.dorvikRiskModel}
\alias{print.summary.dorvikRiskModel}
\title{An estimated risk model for the design of the risk-adjusted chart}
\description{
The risk profiles of the risk-adjusted chart (\code{\link{catCusum}} with a
matrix \code{p0}) usually come from a model fitted to reference cases. The
model's estimation error shortens the chart's true in-control ARL, as an
estimated \code{p0} does. \code{riskModel()} describes such a model:
the reference cases, how the model is fitted to them, how it predicts the
profiles of given cases, and the cases the chart will see.
\code{hSearch(k, arl0 = , model = riskModel(...))} then designs the limit
so that the true in-control ARL is at least \code{arl0} with probability
\code{coverage} over the reference cases; \code{kSearch(p1, model = )}
chooses the allowance \code{k} for a shift \code{p1} of the profiles
among charts so designed.
}
\usage{
riskModel(data, fit, predict, cases = data, weights = NULL)

\method{summary}{dorvikRiskModel}(object, ...)
}
\arguments{
  \item{data}{the reference cases: a data frame, a row per case (at least
    two), with whatever the model reads (the outcome and the risk factors).}
  \item{fit}{a function of a data frame of reference cases that returns a
    fitted model, such as \code{function(d) glm(died ~ age, binomial, d)}.
    It is called on \code{data} and on every bootstrap resample of its rows.}
  \item{predict}{a function of a fit (as \code{fit} returns) and a data frame
    of cases that returns their risk profiles: a matrix of probabilities, a
    row per case, a column per category (at least two), each row summing to
    1. Its column names name the categories, so that
    \code{catCusum(x, design = )} reads the data's categories by name. The
    categories must be the same for every fit.}
  \item{cases}{the cases the chart will see (their case mix): a data frame of
    at least one row, passed to \code{predict}; by default the reference
    cases themselves.}
  \item{weights}{\code{NULL} (every case equally likely) or a weight
    \eqn{\ge 0} per row of \code{cases}, not all 0.}
  \item{object}{a \code{"dorvikRiskModel"}.}
  \item{...}{ignored.}
}
\details{
\code{hSearch(model = )} fits the model to \code{data} and predicts the
profiles \eqn{\hat P}{P^} of \code{cases}: the plug-in design is the search
on that case mix (as \code{hSearch(p0 = P^, weights = )}). The adjustment is
a nonparametric bootstrap of the reference cases, in the scale of the
in-control ARL at the fit, with \eqn{\hat P}{P^} standing in for the true
profiles. Each of \code{nBoot} replicates (200 by default with a model)
resamples the rows of \code{data} with replacement, refits the model by
\code{fit} and predicts the profiles \eqn{P^*} of \code{cases}; the chart of
that replicate judges every case against \eqn{P^*}, as a user with that
reference would. Its limit \eqn{h^*} for the target \code{arl0} when the
data follow \eqn{\hat P}{P^}, case by case (\code{nRepBoot} runs; the
profiles shifted row by row, see \code{\link{oddsShift}}), is the limit
that chart needs; the in-control ARL it shows at \eqn{h^*} when the data
follow its own profiles, over \code{arl0}, is the replicate's ratio: how
much higher than the target the in-control ARL at the fit must be. The
adjusted limit is where the plug-in runs reach \code{arl0} times the
\code{coverage} quantile of the ratios (type 1). Every replicate is
simulated (a fitted model has no few coordinates to smooth the ratio on,
unlike \code{reference =}); the replicates share their random numbers. A
resample whose profiles have a probability 0, or under which \code{k}
never lets the chart signal, or whose refit lost a category (one too rare
to be drawn in the resample, missing from the refit's predictions), is
drawn again (\code{redrawnBoot} counts them; a warning says how many lost
a category). A refit's predictions whose columns are named are read by
name: the fit's categories in another order are put in its order, other
names are refused.

Every draw is taken from R's generator: \code{set.seed()} before the call
fixes the result, provided \code{fit} and \code{predict} themselves depend on
nothing else. An error in \code{fit} or \code{predict} stops the design,
its message saying in which call it happened (the fit to all reference
cases, or refit \emph{i} of \code{nBoot}).
The model design takes an ARL target only (not \code{within},
\code{alpha}), runs serially (no \code{cl}), and takes the cases' weights
from \code{riskModel()}.
}
\value{
\code{riskModel()}: an object of class \code{"dorvikRiskModel"}, the list of
its arguments. Its \code{summary()} fits the model to \code{data} once and
gives the risk profiles it predicts for \code{cases}: \code{m} and
\code{cases} (their numbers), \code{weighted}, \code{distinct} (the number
of distinct profiles) and \code{profiles}, a matrix of the case mix's mean
profile (by the weights) and each category's least and greatest probability
over the cases. \code{hSearch(model = )}: an adjusted \code{"dorvikHSearch"}
result as with \code{reference =} (see \code{\link{hSearch}}), of class
\code{c("dorvikRiskSearch", "dorvikAdjustedSearch", "dorvikHSearch",
"dorvikSearch")}, its
\code{p0} the case mix of the fit's profiles, \code{m} the number of
reference cases, \code{nFit = nBoot}, and besides \code{riskModel = TRUE},
\code{cases} (the number of cases), \code{profiles} (the fit's profiles
of the cases, a row per case) and \code{lostBoot} (the refits among
\code{redrawnBoot} drawn again because they lost a category).
}
\seealso{
\code{\link{hSearch}} (the adjusted design from a reference sample),
\code{\link{kSearch}} (the allowance for a shift, \code{kSearch(p1, model = )}),
\code{\link{oddsShift}} (the design on a case mix taken as known),
\code{\link{catCusum}} (the risk-adjusted chart on data).
}
\examples{
# Reference cases of a logistic model with one risk factor, and the
# cases the chart will watch.
set.seed(1)
ref <- data.frame(age = rnorm(150, 60, 10))
ref$died <- rbinom(150, 1, plogis(-2 + 0.05 * (ref$age - 60)))
model <- riskModel(ref,
  fit = function(d) glm(died ~ age, binomial, data = d),
  predict = function(f, cases) {
    p <- predict(f, cases, type = "response")
    cbind(alive = 1 - p, died = p)
  },
  cases = data.frame(age = seq(40, 80, by = 5)))
model
set.seed(2)
design <- hSearch(k = 0.5, arl0 = 100, model = model, nRep = 2000,
                  nBoot = 50, nRepBoot = 200, progress = FALSE)
c(plugin = design$hPlugin, adjusted = design$h)
}
