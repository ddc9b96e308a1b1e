% Written by hand in roxygen2's style; keep in step with R/model-breaks.R.
\name{catBreaks}
\alias{catBreaks}
\alias{catCut}
\alias{print.dorvikBreaks}
\title{Categorise continuous data for the category CUSUM chart}
\description{
\code{catBreaks} gives \eqn{d - 1} boundaries at the quantiles of an
in-control reference sample, so that the \eqn{d} categories they make are
about equally likely in control; \code{catCut} puts measurements into those
categories.
}
\usage{
catBreaks(reference, d)

catCut(x, breaks)

\method{print}{dorvikBreaks}(x, \dots)
}
\arguments{
  \item{reference}{in-control measurements: a numeric vector without NA.}
  \item{d}{the number of categories: a whole number from 2 to 1000, at most
    the size of \code{reference}.}
  \item{x}{measurements: a numeric vector without NA (infinite values fall
    into the first or last category).}
  \item{breaks}{boundaries: a finite, strictly increasing numeric vector.}
  \item{\dots}{passed to \code{\link{print}} for the boundaries.}
}
\details{
The boundaries are the \eqn{j/d} quantiles of \code{reference}, \eqn{j = 1,
\dots, d - 1}, of \code{\link{quantile}}'s default type 7. When ties make two
of them equal, \code{catBreaks} stops with an error that says which: choose a
smaller \code{d}. A value \eqn{x} falls into category \eqn{j} when
\code{breaks[j - 1] < x <= breaks[j]} (with \code{breaks[0] = -Inf} and
\code{breaks[d] = Inf}), as with \code{\link{cut}}. \code{\link{catCusum}}
takes measurements with \code{breaks =} directly and categorises them, and
its reference, in the same way.

The category labels name the boundaries. For the boundaries of
\code{catBreaks}, each is written as the decimal with the fewest places (the
nearest to the boundary among them) that splits the reference exactly as the
boundary does: every reference value lies on the same side of it as of the
boundary. The Nile's boundary 1026.6666666666667, between the reference's
1020 and 1030, is labelled 1027. The values are still categorised by the
boundary itself, so a new value between the two (1026.8, say) falls into
\code{"(1027,1160]"}. These labels travel with the boundaries as an attribute
(printed below them); boundaries from elsewhere, or changed, are written with
the digits that state them exactly (the shortest text that reads back as the
same number).
}
\value{
\code{catBreaks}: the \eqn{d - 1} boundaries, a numeric vector of class
\code{"dorvikBreaks"} with their labels in the attribute \code{"labels"}.
\code{catCut}: a factor with the \code{length(breaks) + 1} categories as
levels, named by their intervals (\code{"<=b1"}, \code{"(b1,b2]"}, \dots,
\code{">b"}), the boundaries written as described under Details.
}
\seealso{\code{\link{catCusum}}}
\examples{
ref <- window(Nile, end = 1897)
b <- catBreaks(ref, 3)
b
table(catCut(ref, b))          # about a third each
table(catCut(window(Nile, start = 1898), b))
}
