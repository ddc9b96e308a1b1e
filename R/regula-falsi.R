# Root finder for an increasing, noisy, roughly exponential function: finds x
# in [lower, upper] whose value g(x) is within a relative tolerance of a
# target, working on log(g), where such a function is close to linear.
#
#   .logTargetSearch(fun, target, lower, upper, tol, xTol, maxProbes,
#                    maxWiden, floor = 0, first = NULL, anchor = NULL,
#                    widenings = 0L, onProbe = NULL)
#
# fun(x) returns a list whose element `value` is g(x) > 0 (anything else in
# the list is kept with the probe). The search:
#   1. probes `lower`; while g(lower) is above the target it moves `lower`
#      down (by twice the last move, the first being upper - lower; never
#      below `floor`);
#   2. probes `first` (default: a quarter of the way up; early probes are
#      the cheap ones), then climbs by secant extrapolation on log(g) through
#      the two highest points below the target, each step at most twice the
#      previous one (`anchor`, c(x, g(x)), is a point known without probing
#      that may serve as the lower of the first two). It probes `upper` only
#      when the extrapolation points beyond it, and doubles `upper` (at most
#      `maxWiden` times) while g(upper) is below the target;
#   3. once the target is bracketed, narrows the bracket by regula falsi on
#      log(g) with the Illinois modification (an end kept twice in a row has
#      its log-distance halved), which converges superlinearly where plain
#      regula falsi would stall at one end; a bisection step follows
#      wherever two probes have not halved the least distance to the target.
# It stops at the first probe with |g(x) / target - 1| <= tol ("converged");
# when the bracket is narrower than xTol without such a probe ("step": g
# jumps across the target); when maxProbes probes are spent ("maxProbes");
# or when widening cannot reach the target ("tooHigh": g(upper) stays below
# it; "tooLow": g(floor) is already above it). onProbe(n) is called after
# the n-th probe; `widenings` counts widenings of `upper` done beforehand.
#
# Returns list(x, value, index, status, lower, upper, bracket, widenings,
# nProbes, probes): x, value and index belong to the converged probe, or else
# to the one closest to the target (least |g(x) / target - 1|); probes holds
# the fun() results, with their x added, in the order probed; lower and upper
# are the interval after any widening; bracket is the last pair of probes
# known to lie below and above the target (NA where not known).
.logTargetSearch <- function(fun, target, lower, upper, tol, xTol, maxProbes,
                             maxWiden, floor = 0, first = NULL,
                             anchor = NULL, widenings = 0L, onProbe = NULL) {
  xs <- numeric(0)
  fs <- numeric(0)
  probes <- list()
  upperProbed <- FALSE

  probe <- function(x) {
    res <- fun(x)
    res$x <- x
    probes[[length(probes) + 1L]] <<- res
    xs <<- c(xs, x)
    # Log distance to the target; a value of 0 (or below) counts as -Inf.
    fs <<- c(fs, log(max(res$value, .Machine$double.xmin) / target))
    if (!is.null(onProbe)) onProbe(length(xs))
    fs[length(fs)]
  }
  hit <- function(f) abs(exp(f) - 1) <= tol
  spent <- function() length(xs) >= maxProbes
  a <- b <- NA_real_
  finish <- function(status) {
    # The converged probe is the last; otherwise the closest in relative terms.
    i <- if (status == "converged") length(fs) else which.min(abs(exp(fs) - 1))
    list(x = xs[i], value = probes[[i]]$value, index = i, status = status,
         lower = lower, upper = upper, bracket = c(a, b),
         widenings = widenings, nProbes = length(xs), probes = probes)
  }

  # 1. The lower end, extended downwards while its value is above the target;
  # a lower end given up becomes the upper end of the bracket.
  fb <- NA_real_
  width <- upper - lower
  repeat {
    f <- probe(lower)
    if (hit(f)) return(finish("converged"))
    if (f < 0) break
    if (lower <= floor) return(finish("tooLow"))
    if (spent()) return(finish("maxProbes"))
    b <- lower
    fb <- f
    width <- 2 * width
    lower <- max(floor, lower - width)
    widenings <- widenings + 1L
  }
  a <- lower
  fa <- f

  # 2. Climb until the target is bracketed: a is the highest probe below it,
  # prevA the one before (or the anchor, a point known without probing).
  prevA <- NA_real_
  prevFa <- NA_real_
  while (is.na(b)) {
    if (spent()) return(finish("maxProbes"))
    if (is.na(prevA)) {
      # No slope yet: the first interior probe.
      x <- if (!is.null(first) && first > a && first < upper) first else
        a + (upper - a) / 4
    } else {
      maxStep <- 2 * (a - prevA)
      slope <- (fa - prevFa) / (a - prevA)
      step <- if (slope > 0) -fa / slope else maxStep
      x <- a + min(step, maxStep)
    }
    if (x >= upper) {
      if (upperProbed) {
        if (widenings >= maxWiden) return(finish("tooHigh"))
        upper <- 2 * upper
        widenings <- widenings + 1L
        upperProbed <- FALSE
        next
      }
      x <- upper
      upperProbed <- TRUE
    }
    f <- probe(x)
    if (hit(f)) return(finish("converged"))
    if (f > 0) {
      b <- x
      fb <- f
    } else {
      prevA <- a
      prevFa <- fa
      if (!is.null(anchor) && anchor[1L] > prevA && anchor[1L] < x &&
          anchor[2L] < target) {
        prevA <- anchor[1L]
        prevFa <- log(anchor[2L] / target)
      }
      a <- x
      fa <- f
    }
  }

  # 3. Illinois regula falsi inside [a, b], fa < 0 < fb. Safeguard: where
  # two probes have not halved the least log-distance to the target (noise,
  # or a jump in g), the next probe bisects the bracket.
  side <- 0L
  best <- min(-fa, fb)
  repeat {
    if (b - a < xTol) return(finish("step"))
    if (spent()) return(finish("maxProbes"))
    n <- length(best)
    if (n >= 3L && best[n] > best[n - 2L] / 2) {
      x <- (a + b) / 2
      best <- best[n]
    } else {
      x <- b - fb * (b - a) / (fb - fa)
      # Keep the probe strictly inside the bracket despite rounding.
      x <- min(max(x, a + (b - a) * 1e-3), b - (b - a) * 1e-3)
    }
    f <- probe(x)
    if (hit(f)) return(finish("converged"))
    if (f > 0) {
      b <- x
      fb <- f
      if (side == 1L) fa <- fa / 2
      side <- 1L
    } else {
      a <- x
      fa <- f
      if (side == -1L) fb <- fb / 2
      side <- -1L
    }
    best <- c(best, min(best[length(best)], abs(f)))
  }
}
