# kSearch(): the allowance k with the quickest detection of a shift from p0
# to p1 among charts of equal in-control ARL. For every k of the grid, one
# set of in-control runs gives h (hSearch()'s climb and inversion), and one
# set of out-of-control runs (p1 from the change point tau) gives arl1 at
# that h. Every allowance starts from the same generator state, so that the
# differences in arl1 between allowances are not swamped by noise. With
# delay = "steady", arl1 is instead the steady-state delay of a delay
# profile at the change points tau (R/design-delay.R) at that h. Its help
# page is man/kSearch.Rd (written by hand; keep the two in step).
kSearch <- function(p0, p1, arl0 = 370,
                    kValues = (length(p0) - 1) *
                      c(0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.5),
                    nRep = 10000, tau = 0, Lh = 0, Uh = NULL, tol = NULL,
                    maxProbes = 50, n = 1, within = NULL, alpha = NULL,
                    maxRL = 25001, weights = NULL, reference = NULL,
                    model = NULL, coverage = 0.9, nBoot = 1000,
                    nRepBoot = 300, nFit = NULL, pseudo = 0,
                    delay = c("zero", "steady"),
                    method = c("auto", "runs", "cycles"), cl = NULL,
                    progress = dorvikProgress()) {
  # The grid given is checked before a risk model is fitted.
  if (!missing(kValues)) kValues <- .checkNumbers(kValues, "kValues", lower = 0)
  # What is designed: the in-control model and the shift, where they come
  # from, the target, n, the cap and the estimator (design-input.R).
  d <- .designInput("kSearch")
  if (missing(kValues)) kValues <- .kGrid(d$d)
  # Every allowance's design and the fresh runs of the pick (design-ksearch.R).
  .kDesign(d, kValues, nRep = nRep, tau = tau, tauGiven = !missing(tau),
           delay = delay, delayGiven = !missing(delay),
           search = list(Lh = Lh, Uh = Uh, tol = tol, maxProbes = maxProbes),
           cl = cl, progress = progress)
}

