% Written by hand in roxygen2's style; keep in step with R/model-mix.R.
\name{oddsShift}
\alias{oddsShift}
\alias{print.dorvikOddsShift}
\alias{print.dorvikMix}
\title{Designing the risk-adjusted chart: a case mix and its shift}
\description{
The risk-adjusted chart (\code{\link{catCusum}} with a matrix \code{p0})
judges every case against its own in-control probabilities. Its design
functions \code{\link{arlCurve}}, \code{\link{hSearch}} and
\code{\link{kSearch}} take \code{p0} as a matrix of risk profiles, a row per
case (the fitted probabilities of the reference cases, say), with optional
\code{weights}. \code{oddsShift(ratio)} states the out-of-control shift of
a profile in the common risk-adjusted way: category \eqn{j}'s odds
multiplied by \code{ratio[j]}, then renormalised.
}
\usage{
oddsShift(ratio)
}
\arguments{
  \item{ratio}{the odds ratios, one per category: finite numbers \eqn{> 0},
    at least two (1 for a category that does not move). Named ratios are
    matched to the categories of \code{p0} (the column names of the
    profiles) by name; without names they are taken in column order.}
}
\details{
\code{oddsShift(ratio)} returns a function of a profile \eqn{p}:
\eqn{p_j r_j / \sum_i p_i r_i}{p_j r_j / sum_i p_i r_i}. With one ratio
\eqn{r \ne 1}{r != 1} it multiplies that category's odds
\eqn{p_j / (1 - p_j)} by exactly \eqn{r}; with several it is the shift of a
multinomial logistic model's intercepts. Any function of a profile that
returns a probability vector may be given as \code{p1} instead, or a matrix
of the shifted profiles, row by row.

In the design every simulated observation is one case: it draws a profile
at random from the rows of \code{p0} (by \code{weights}, else every row
equally likely), then its category from that profile (in control) or from
the profile shifted by \code{p1} (from the change point \code{tau} on), and
the chart judges it against the profile drawn. Rows that are equal in both
\code{p0} and the shifted profiles are merged (their weights added); each
distinct profile gets its own exact draw plan, so memory grows in
proportion to the profiles. A mix of one repeated profile gives, bit for
bit, the design at that fixed \code{p0}. The generator is used in a fixed
order (one uniform for the profile, a second one with unequal weights, then
the category's), so \code{set.seed()} fixes every result, common random
numbers work as for a fixed \code{p0}, and \code{cl =} spreads the runs as
usual. With \code{n} > 1 (grouped data) every time point draws one profile
and a sample of \code{n} from it (\code{\link[stats]{rmultinom}}, from the
shifted profile after the change point), judged against \code{n} times the
profile: the chart \code{catCusum()} runs on a count matrix with a row of
\code{p0} per time point.

The results keep the mix as a \code{"dorvikMix"} object in \code{p0} (and
\code{p1}): the distinct profiles, their weights and the number of cases;
\code{print} shows its mean probabilities. \code{catCusum(x, p0 = P, design
= d)} runs the chart with the limit and allowance of such a design on data
\code{x} with their own rows \code{P}.
}
\value{
A function of a profile, of class \code{"dorvikOddsShift"}, with the ratios
in its attribute \code{"ratio"}.
}
\seealso{\code{\link{catCusum}}, \code{\link{hSearch}}, \code{\link{kSearch}},
\code{\link{arlCurve}}}
\examples{
oddsShift(c(1, 1, 2))(c(0.5, 0.3, 0.2))

# Three kinds of cases, the third five times as common as the first
P <- rbind(c(0.80, 0.15, 0.05), c(0.50, 0.30, 0.20), c(0.20, 0.40, 0.40))
set.seed(1)
hs <- hSearch(k = 0.5, p0 = P, weights = c(1, 2, 5), arl0 = 100,
              nRep = 1000, progress = FALSE)
hs$h
set.seed(1)
cv <- arlCurve(k = 0.5, p0 = P, p1 = oddsShift(c(1, 1, 2)),
               weights = c(1, 2, 5), hMax = hs$h, nRep = 1000)
predict(cv, hs$h)
}
