# hSearch(): the control limit h whose in-control ARL is a target arl0, on
# one set of runs. The runs are continued to a rising level hMax (see
# .climb()); the estimated curve ARL(h) is then inverted exactly. Its help
# page is man/hSearch.Rd (written by hand; keep the two in step).
hSearch <- function(k, p0, arl0 = 370, nRep = 10000, Lh = 0, Uh = NULL,
                    tol = min(0.5, 1.5 / sqrt(nRep)), maxProbes = 50,
                    n = 1, within = NULL, alpha = NULL, maxRL = 25001,
                    weights = NULL, reference = NULL, model = NULL,
                    coverage = 0.9, nBoot = 1000, nRepBoot = 300, nFit = NULL,
                    pseudo = 0, replicates = "bootstrap",
                    method = c("auto", "runs", "cycles"),
                    cl = NULL, progress = dorvikProgress()) {
  k <- .checkNumber(k, "k", lower = 0)
  # What is designed: the in-control model, where it comes from, the target,
  # n, the cap and the estimator, with the refusals (design-input.R).
  d <- .designInput("hSearch")
  # The search for h on it (design-h.R), every argument checked first.
  .hDesign(d, list(k = k, nRep = nRep, Lh = Lh, Uh = Uh, tol = if (!missing(tol)) tol,
                   maxProbes = maxProbes), cl = cl, progress = progress)
}
