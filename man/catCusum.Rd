% Written by hand in roxygen2's style; keep in step with R/front-catCusum.R.
\name{catCusum}
\alias{catCusum}
\title{Run the category CUSUM chart on data}
\description{
Applies the category CUSUM chart with allowance \code{k} and control limit
\code{h} to process data: one categorical observation per time point, a
sample of observations per time point (counts), or measurements categorised
by boundaries. It returns the chart's statistic at every time point, the
signals, and every category's term of the distance, so that the categories
that drove a signal can be seen. The in-control probabilities are given or
estimated from in-control reference data.
}
\usage{
catCusum(x, p0, k, h, reference = NULL, levels = NULL, breaks = NULL,
         restart = FALSE, design = NULL, pseudo = 0, contributions = NULL)
}
\arguments{
  \item{x}{the data, one time point after the other: category labels (a
    factor, a character vector, or whole numbers 1 to \eqn{d}), one
    observation per time point; or a numeric matrix or data frame of counts
    with one row per time point and one column per category (rows may
    differ in their totals, each at least 1); or, with \code{breaks},
    numeric measurements. A time series (\code{\link{ts}}) keeps its time
    for printing and plotting.}
  \item{p0}{the in-control category probabilities: every entry \eqn{> 0},
    summing to 1, one per category. Or, for the risk-adjusted chart, a
    numeric matrix or data frame with a row of such probabilities per time
    point of \code{x} and a column per category (the fitted probabilities
    of the cases, from \code{predict(fit, type = "probs")} of a
    multinomial model, say): time point \eqn{t} is then judged against its
    own row. Give either \code{p0} or \code{reference}.}
  \item{k}{allowance: a single finite number \eqn{\ge 0}.}
  \item{h}{control limit: a single finite number \eqn{\ge 0}; the chart
    signals at a time point whose statistic exceeds \code{h}.}
  \item{reference}{in-control data in any of the forms of \code{x} (and
    categorised by the same \code{breaks}), or a one-way
    \code{\link{table}} of counts per category: \code{p0} is then estimated
    by \code{\link{estimateP0}}, the share of each category in it (with
    \code{pseudo} added to every category's count). With \code{pseudo = 0}
    every category must occur at least once.}
  \item{levels}{the category names, in order, for character or integer
    labels (integer labels index them), or names for the categories that
    \code{breaks} makes.}
  \item{breaks}{boundaries for numeric measurements, strictly increasing
    (see \code{\link{catBreaks}}): a value falls into category \eqn{j} when
    \code{breaks[j - 1] < x <= breaks[j]}, so \eqn{d} is
    \code{length(breaks) + 1}.}
  \item{design}{a result of \code{\link{hSearch}} or \code{\link{kSearch}}:
    the chart's \code{p0}, \code{k} and \code{h} are taken from it (give
    none of \code{p0}, \code{k}, \code{h} and \code{reference} then), so
    that the estimate a limit was designed for and the limit travel
    together. A design for samples of \code{n} observations warns when
    \code{x} has samples of another size. A design with a case mix (see
    \code{\link{oddsShift}}) gives \code{k} and \code{h} only: give the
    data's own matrix \code{p0} with it. A design on a
    \code{\link{schedule}} gives its rows in order as \code{p0}, the first
    ones while \code{x} has fewer time points than the schedule, and warns
    where the counts of \code{x} differ from the schedule's. A design made from a named
    \code{p0} (or from a \code{reference} with categories) keeps the names,
    and the data's categories are matched to them exactly as to a named
    \code{p0}: a factor in another level order, character labels. The
    names of a case-mix design name the columns of the data's \code{p0},
    or must name the same categories as its column names.}
  \item{pseudo}{the count added to every category of \code{reference}
    before the shares are taken: a single number \eqn{\ge 0}, default 0;
    see \code{\link{estimateP0}}.}
  \item{restart}{after a signal, \code{FALSE} (the default) stops the chart
    there; \code{TRUE} restarts it from rest at the next time point and
    monitors on, so that every signal of a long series is found.}
  \item{contributions}{whether the result keeps every time point's
    category contributions (a time point \eqn{\times}{x} category matrix,
    8 bytes a cell) and distance: \code{TRUE} or \code{FALSE}; the default
    \code{NULL} keeps them when they are at most \eqn{10^6}{1e6} cells. The
    contributions at the signals (or the largest statistic), which
    \code{print}, \code{summary} and \code{plot} show, are kept either
    way; \code{as.data.frame} gives the contribution columns only when
    every time point's are kept.}
}
\details{
The categories and their order come from \code{levels}, else the column
names of counts, \code{names(p0)}, the column names of reference counts, or
the levels of a factor \code{x} or \code{reference}, in that order; every
other of these that is given must name the same categories in the same
order, except the levels of a factor, which is matched by its level names
(its levels may come in any order). Without names the categories are
1 to \eqn{d}, with \eqn{d} the length of \code{p0}, the number of columns of
counts, or the largest integer label.

With \eqn{n_t} observations (counts \eqn{g}) at time \eqn{t} the chart
computes, from its scaled sums \eqn{O_i} and \eqn{E_i} (0 at the start),
\deqn{Q_t = \sum_{i=1}^d \frac{(O_i - E_i + g_i - n_t p_{0i})^2}{E_i + n_t p_{0i}}.}{Q_t = sum_i (O_i - E_i + g_i - n_t p0_i)^2 / (E_i + n_t p0_i).}
If \eqn{Q_t \le k} both sums return to 0 (a reset) and the statistic is 0;
otherwise the statistic is \eqn{Q_t - k} and both sums, after adding
\eqn{g} and \eqn{n_t p_0}{n_t p0}, are shrunk by \eqn{(Q_t - k)/Q_t}. With
one observation per time point (\eqn{n_t = 1}) this is the chart whose run
lengths \code{\link{getARL}} simulates, to the last bit; a limit designed
with \code{\link{hSearch}} for an in-control ARL applies to such data
directly.

With a matrix \code{p0} (the risk-adjusted chart) the same step uses at
time \eqn{t} the row \eqn{p_{0t}}{p0_t} in place of \eqn{p_0}{p0}, both in
the expected increment \eqn{n_t p_{0t}}{n_t p0_t} and in the distance, so
that a change in the mix of cases does not by itself move the statistic.
Its columns are matched to the categories as the names of a vector
\code{p0} are. With every row equal to one \code{p0} it is the chart of
that \code{p0}, bit for bit. A matrix is refused when it has not a row per
time point and a column per category, holds \code{NA}, a zero or a
negative entry, or has a row that does not sum to 1 (within
\eqn{10^{-7}}); the error names the row and column. In the diagnostics
the expected sums grow by \eqn{n_t p_{0t}}{n_t p0_t}, each time point's own
row. The limit of the risk-adjusted
chart is designed on a case mix: \code{\link{hSearch}} with a matrix
\code{p0} of risk profiles (see \code{\link{oddsShift}}).

The contribution of category \eqn{i} at time \eqn{t} is its term of
\eqn{Q_t}; the terms of a time point sum to its distance. A large
contribution means the category was seen much more or much less often than
the chart's sums expected (\code{summary} tells which, from \eqn{O_i} and
\eqn{E_i} at the signal: the counts since the last reset, each earlier time
point's weight shrunk at every step).

Every argument is checked before the chart runs; bad input (a label outside
the categories, NA anywhere, negative or non-whole counts, a row of zeros,
counts whose columns do not match \code{p0}, a reference with an empty
category, boundaries that do not increase, an allowance \code{k} at or above
\eqn{n (1 - p)/p}{n (1 - p) / p} for the least likely category and the
largest sample \eqn{n} in the data, with which the chart resets at every
step and never signals) stops with an error that names the argument and the
position. A limit \code{h} within rounding of a value the statistic takes on
the data gives a warning of class \code{"dorvikNearLimit"}: whether it
signals there is decided by the last bits of the arithmetic. Nothing is dropped. The chart runs in
compiled code; no random numbers are used.
}
\value{
An object of class \code{"dorvikCusum"}: a list with components
  \item{statistic}{the statistic at every time point (\code{NA} after the
    signal where the chart stopped).}
  \item{signals}{the time points (positions in \code{x}, integer) of the
    signals.}
  \item{contributions}{a time point \eqn{\times}{x} category matrix of the
    terms of the distance (\code{NA} after a stop), or \code{NULL} where
    they are not kept (argument \code{contributions}; those at the
    diagnosed points are then in \code{sums$contributions}).}
  \item{distance}{the distance \eqn{Q_t} at every time point, or
    \code{NULL} where the contributions are not kept (those at the
    diagnosed points are then in \code{sums$distance}).}
  \item{time}{the time of every point: \code{time(x)} for a time series,
    else \code{1:T}.}
  \item{n}{the sample size at every time point for counts, else
    \code{NULL}.}
  \item{labels, counts}{the data as category numbers (one observation per
    time point) or as an integer count matrix; the other is \code{NULL}.}
  \item{p0}{the in-control probabilities, named by category; for the
    risk-adjusted chart the time point \eqn{\times}{x} category matrix.}
  \item{k, h, restart, breaks}{the arguments.}
  \item{restarts}{the time points at which the chart restarted from rest.}
  \item{stopped}{the time point where the chart stopped, or \code{NA}.}
  \item{categories}{the category names.}
  \item{reference}{for an estimated \code{p0}: \code{size} (observations in
    the reference), \code{counts} (per category) and \code{pseudo}; with
    \code{design =} an adjusted design (\code{hSearch(reference = )}), the
    design's reference, and \code{adjusted}: the target \code{arl0} and the
    \code{coverage} the limit was adjusted for; else \code{NULL}.}
  \item{tsp}{the \code{tsp} of a time series \code{x}, else \code{NULL}.}
  \item{sums}{the chart's sums where it is diagnosed (every signal, else the
    first largest statistic): \code{point}, and the matrices
    \code{observed} and \code{expected} (one row per point) of
    \eqn{O_i} and \eqn{E_i} as the distance there saw them, and
    \code{contributions} and \code{distance}, the terms of the distance and
    the distance there.}
  \item{state}{the chart's state after its last time point (both
    accumulators and the statistic), from which
    \code{\link[=update.dorvikCusum]{update}} continues it.}
  \item{schedule}{for a chart from a design on a \code{\link{schedule}},
    that schedule, whose next rows \code{update} takes; else \code{NULL}.}
}
\seealso{
\code{\link{print.dorvikCusum}} (print, summary and plot),
\code{\link[=update.dorvikCusum]{update}} (continuing with new data),
\code{\link{catBreaks}} (categorising measurements), \code{\link{hSearch}}
(designing the limit), and the vignette
\code{vignette("catCusum", package = "dorvik")}.
}
\examples{
# Annual flow of the Nile: three categories from the reference years
ref <- window(Nile, end = 1897)
b <- catBreaks(ref, 3)
fit <- catCusum(window(Nile, start = 1898), k = 0.5, h = 5,
                reference = ref, breaks = b, restart = TRUE)
fit
summary(fit)
plot(fit)

# Grouped data: counts of three categories in samples of varying size
counts <- rbind(c(5, 3, 2), c(4, 4, 1), c(9, 1, 0), c(8, 1, 1))
catCusum(counts, p0 = c(0.5, 0.3, 0.2), k = 1, h = 6)$statistic

# Risk-adjusted: every sample with its own in-control probabilities
P <- rbind(c(0.5, 0.3, 0.2), c(0.6, 0.3, 0.1), c(0.8, 0.15, 0.05),
           c(0.7, 0.2, 0.1))
catCusum(counts, p0 = P, k = 1, h = 6)$statistic
}
