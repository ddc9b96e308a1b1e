// The estimated ARL(h) of a run set from its records (see curve.cpp).
#ifndef DORVIK_CURVE_H
#define DORVIK_CURVE_H

#include <Rinternals.h>

#include "../simulation/run.h"

namespace dorvik {

// Records level, time, run (runs numbered 1 .. N) of N runs with change
// point T and run cap `cap`; returns list(h, upper, ARL, SE, n, capped,
// atom, cluster, hEnd). Scratch memory from R_alloc; raises an R error for
// records that are not a run set's.
SEXP curveOf(const double* L, const int* t, const int* r, R_xlen_t n, int N,
             int T, double tol, int minRuns, int cap = kDefaultRunCap);

}  // namespace dorvik

#endif
