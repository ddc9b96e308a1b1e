# The default of the searches' progress argument: a bar only where one can
# be seen and harms nothing.

test_that("the progress default is TRUE only on a console that shows a bar", {
  cases <- list(
    list(TRUE, FALSE, 0L, TRUE, "X11", TRUE, "interactive terminal"),
    list(TRUE, FALSE, 0L, FALSE, "RStudio", TRUE, "RStudio console"),
    list(TRUE, FALSE, 0L, FALSE, "Rgui", TRUE, "Windows GUI"),
    list(TRUE, FALSE, 0L, FALSE, "X11", FALSE, "output not a terminal"),
    list(FALSE, FALSE, 0L, TRUE, "X11", FALSE, "not interactive"),
    list(TRUE, TRUE, 0L, TRUE, "X11", FALSE, "inside knitr"),
    list(TRUE, TRUE, 0L, FALSE, "RStudio", FALSE, "knitr in RStudio"),
    list(TRUE, FALSE, 1L, TRUE, "X11", FALSE, "output sunk")
  )
  for (cs in cases) {
    expect_identical(
      dorvik:::.progressDefault(interactive = cs[[1]], knitting = cs[[2]],
                                sinks = cs[[3]], terminal = cs[[4]],
                                gui = cs[[5]]),
      cs[[6]], info = cs[[7]])
  }
})

test_that("the progress default reads the session's own state", {
  # This session runs the tests non-interactively.
  expect_false(dorvik:::.progressDefault())
  # Taken on a terminal of an interactive session, it still says no inside
  # capture.output() (a sink) and while knitr runs.
  onTerminal <- function() {
    dorvik:::.progressDefault(interactive = TRUE, terminal = TRUE)
  }
  expect_true(onTerminal())
  capture.output(inside <- onTerminal())
  expect_false(inside)
  whileKnitting <- function() {
    old <- options(knitr.in.progress = TRUE)
    on.exit(options(old))
    onTerminal()
  }
  expect_false(whileKnitting())
  expect_true(onTerminal())
})
