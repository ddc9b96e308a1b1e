## ----setup, include = FALSE---------------------------------------------------
knitr::opts_chunk$set(comment = "#>", fig.width = 7.5, fig.height = 6.5,
                      dpi = 96, out.width = "100%")

## ----data---------------------------------------------------------------------
library(dorvik)
reference <- window(Nile, end = 1897)
monitored <- window(Nile, start = 1898)
c(reference = length(reference), monitored = length(monitored))

## ----breaks-------------------------------------------------------------------
breaks <- catBreaks(reference, d = 3)
breaks
table(catCut(reference, breaks))
table(catCut(monitored, breaks))

## ----design-------------------------------------------------------------------
p0 <- as.vector(table(catCut(reference, breaks))) / length(reference)
set.seed(1898)
design <- hSearch(k = 0.25, p0 = p0, arl0 = 100, nRep = 5000,
                  progress = FALSE)
c(h = design$h, arl0 = design$arl0)

## ----first--------------------------------------------------------------------
fit <- catCusum(monitored, k = 0.25, h = design$h, reference = reference,
                breaks = breaks)
fit

## ----summary------------------------------------------------------------------
summary(fit)

## ----restart------------------------------------------------------------------
all <- catCusum(monitored, k = 0.25, h = design$h, reference = reference,
                breaks = breaks, restart = TRUE)
all

## ----plot, fig.cap = "The chart from 1898 on: statistic, limit, signals and restarts; below, the category contributions at the first signals."----
plot(all)

## ----grouped------------------------------------------------------------------
block <- (seq_along(monitored) - 1) %/% 5
counts <- table(block, catCut(monitored, breaks))
head(counts, 3)
grouped <- catCusum(unclass(counts), p0 = p0, k = 0.25, h = design$h,
                    restart = TRUE)
grouped$signals

