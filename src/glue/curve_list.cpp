// A curve (core/curve.h) as the list R receives (see curve_list.h).
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../core/curve.h"
#include "curve_list.h"
#include "r_list.h"

// Counts the curve's pieces first, allocates R vectors of that length, then has curvePieces()
// write straight into them.
SEXP dorvik::curveList(const CurveEvents& e, int N, int T, double tol, int minRuns)
{
    const R_xlen_t nPieces = curvePieceCount(e);
    const char* names[] = {"h", "upper", "ARL", "SE", "n", "capped", "atom",
                           "cluster", "hEnd"};
    SEXP out = PROTECT(namedList(names, 9));
    // Same order as names; the REAL, INTEGER and LOGICAL accessors below must match these types.
    const SEXPTYPE types[] = {REALSXP, REALSXP, REALSXP, REALSXP, INTSXP,
                              INTSXP, LGLSXP, INTSXP};
    // Each vector is stored in the protected list before the next allocation can trigger a
    // collection, so it needs no PROTECT of its own.
    for (int i = 0; i < 8; ++i) SET_VECTOR_ELT(out, i, Rf_allocVector(types[i], nPieces));
    // A single value for the whole curve, not one per piece.
    SET_VECTOR_ELT(out, 8, Rf_ScalarReal(e.hEnd));
    const auto column = [&](int i) { return VECTOR_ELT(out, i); };
    const CurveColumns columns{REAL(column(0)),    REAL(column(1)),   REAL(column(2)),
                               REAL(column(3)),    INTEGER(column(4)), INTEGER(column(5)),
                               LOGICAL(column(6)), INTEGER(column(7))};
    curvePieces(e, N, T, tol, minRuns, columns);
    UNPROTECT(1);
    return out;
}
