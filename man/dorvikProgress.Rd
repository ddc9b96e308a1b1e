\name{dorvikProgress}
\alias{dorvikProgress}
\title{Whether the Searches Show a Progress Bar by Default}
\description{
The default of the \code{progress} argument of \code{\link{hSearch}} and
\code{\link{kSearch}}: \code{TRUE} when a text progress bar can be seen and
hurts nothing else, \code{FALSE} otherwise.
}
\usage{
dorvikProgress()
}
\details{
The bar is shown by default only in an interactive session whose output is
a terminal or the console of an R GUI (RStudio, Rgui, R.app), which draw it
in place; not while knitr runs (a document knitted from an interactive
session would otherwise get the bar's lines), not while R's output is
diverted by \code{\link{sink}} or \code{\link{capture.output}}, and not in
\command{Rscript}. Give \code{progress = TRUE} or \code{FALSE} to a search
to choose yourself.
}
\value{\code{TRUE} or \code{FALSE}.}
\seealso{\code{\link{hSearch}}, \code{\link{kSearch}}}
\examples{
dorvikProgress()   # FALSE when run by example() in a non-interactive R
}
