library(testthat)
library(dorvik)

test_check("dorvik")
