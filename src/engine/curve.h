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

// One event of a curve: at `level` run `run` (1 .. N) goes from length
// `from` to length `to` (time points).
struct CurveEvent {
    double level;
    int run, from, to;
};

// The curve from nEvents events sorted by level (ties in run order, as the
// records were made): base holds the sums of the runs' first lengths (at h
// = 0), hEnd the end of the curve; the rest as for curveOf(). Shared by the
// curve of one run set's records and the curve merged from parts.
SEXP curveFromEvents(const CurveEvent* ev, R_xlen_t nEvents, const RunLengthSums& base,
                     int N, int T, double tol, int minRuns, double hEnd);

// The list a curve is returned as, piece by piece: the constructor
// allocates it (protected until finish()), write() fills piece p from its
// lower level, the sums of its runs and its cluster, upper() sets a piece's
// upper end, finish() ends the last piece at hEnd and returns the list.
// Holds only R's vectors, so an R error may unwind past it.
class CurvePieces {
public:
    explicit CurvePieces(R_xlen_t nPieces);
    void write(R_xlen_t p, double lo, const RunLengthSums& s, int cluster, bool atom);
    void upper(R_xlen_t p, double level) { up_[p] = level; }
    SEXP finish(double hEnd);

private:
    R_xlen_t nPieces_;
    SEXP out_;
    // The vectors' data, written piece by piece.
    double *h_, *up_, *arl_, *se_;
    int *cnt_, *capped_, *atom_, *cluster_;
};

}  // namespace dorvik

#endif
