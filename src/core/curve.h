// The estimated ARL(h) of a run set as a step function of h, from its
// records or from events already sorted (see curve.cpp). The pieces are
// written into columns the caller allocates (glue/curve_list.h makes them
// R's result list).
#ifndef DORVIK_CORE_CURVE_H
#define DORVIK_CORE_CURVE_H

#include <Rinternals.h>

#include "../simulation/run.h"

namespace dorvik {

// One event of a curve: at `level` run `run` (1 .. N) goes from length
// `from` to length `to` (time points).
struct CurveEvent {
    double level;
    int run, from, to;
};

// A curve's events sorted by level (ties in run order, as the records were
// made), the sums of the runs' first lengths (at h = 0) and the end of the
// curve, hEnd.
struct CurveEvents {
    const CurveEvent* ev;
    R_xlen_t n;
    RunLengthSums base;
    double hEnd;
};

// The events of records level, time, run (runs numbered 1 .. N) of N runs
// with change point T and run cap `cap`. Scratch memory from R_alloc;
// raises an R error for records that are not a run set's.
CurveEvents curveEventsOf(const double* L, const int* t, const int* r, R_xlen_t n,
                          int N, int T, int cap);

// The columns of a curve's pieces: lower end, upper end, ARL, SE, runs
// used, capped, atom (R's logical), cluster.
struct CurveColumns {
    double *h, *upper, *arl, *se;
    int *n, *capped, *atom, *cluster;
};

// The number of pieces of the curve of these events.
R_xlen_t curvePieceCount(const CurveEvents& e);

// Writes the curvePieceCount(e) pieces of the curve of N runs with change
// point T: levels within a relative tol of their neighbours form a
// cluster; a cluster with records of at least minRuns distinct runs is an
// atom (a true step of the chart's statistic). Scratch memory from R_alloc.
void curvePieces(const CurveEvents& e, int N, int T, double tol, int minRuns,
                 const CurveColumns& out);

}  // namespace dorvik

#endif
