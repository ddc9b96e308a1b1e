// The estimated ARL(h) of a run set from its records (see curve.cpp).
#ifndef DORVIK_CURVE_H
#define DORVIK_CURVE_H

#include <Rinternals.h>

namespace dorvik {

// Sums over run lengths t with getARL's formulas: runs of length >= tau
// only, counted from tau; a run of cap time points (25001 unless the run
// set's cap is longer) counts as capped. sign -1 takes a run length out
// again.
struct RunLengthSums {
    double n = 0, sum = 0, sumsq = 0, capped = 0;
    int cap = 25001;
    void add(int t, int tau, double sign = 1.0)
    {
        if (t < tau) return;
        const double x = static_cast<double>(t) - tau;
        n += sign;
        sum += sign * x;
        sumsq += sign * x * x;
        if (t == cap) capped += sign;
    }
};

// Records level, time, run (runs numbered 1 .. N) of N runs with change
// point T and run cap `cap`; returns list(h, upper, ARL, SE, n, capped,
// atom, cluster, hEnd). Scratch memory from R_alloc; raises an R error for
// records that are not a run set's.
SEXP curveOf(const double* L, const int* t, const int* r, R_xlen_t n, int N,
             int T, double tol, int minRuns, int cap = 25001);

}  // namespace dorvik

#endif
