// A curve (core/curve.h) as the list R receives.
#ifndef DORVIK_GLUE_CURVE_LIST_H
#define DORVIK_GLUE_CURVE_LIST_H

#include <Rinternals.h>

#include "../core/curve.h"

namespace dorvik {

// list(h, upper, ARL, SE, n, capped, atom, cluster, hEnd) of the curve of
// these events (N runs, change point T; tol and minRuns as curvePieces()
// takes them), unprotected on return.
SEXP curveList(const CurveEvents& e, int N, int T, double tol, int minRuns);

}  // namespace dorvik

#endif
