// The case-mix argument of the engine's routines (see mix_argument.h).
#define R_NO_REMAP
#include <climits>
#include <R.h>
#include <Rinternals.h>

#include "mix_argument.h"

dorvik::MixInput dorvik::mixArgument(SEXP mix, R_xlen_t d)
{
    MixInput in;
    if (Rf_isNull(mix)) return in;
    // The order of the tests matters: types come before lengths, and d < 1 before the remainder
    // and the divisions. With d = 3, a P0 of 12 doubles gives M = 4, one of 10 leaves a remainder
    // and is refused, and an empty one fails the test for at least one profile.
    if (TYPEOF(mix) != VECSXP || XLENGTH(mix) != 4 ||
        TYPEOF(VECTOR_ELT(mix, 0)) != REALSXP || TYPEOF(VECTOR_ELT(mix, 1)) != REALSXP ||
        d < 1 || XLENGTH(VECTOR_ELT(mix, 0)) % d != 0 || XLENGTH(VECTOR_ELT(mix, 0)) / d < 1 ||
        XLENGTH(VECTOR_ELT(mix, 0)) / d > INT_MAX ||
        XLENGTH(VECTOR_ELT(mix, 1)) != XLENGTH(VECTOR_ELT(mix, 0)))
        Rf_error("'mix' must be list(P0, P1, aliasProb, alias), P0 and P1 d x M doubles");
    const int M = static_cast<int>(XLENGTH(VECTOR_ELT(mix, 0)) / d);
    SEXP prob = VECTOR_ELT(mix, 2), alias = VECTOR_ELT(mix, 3);
    if (!Rf_isNull(prob)) {
        if (TYPEOF(prob) != REALSXP || XLENGTH(prob) != M || TYPEOF(alias) != INTSXP ||
            XLENGTH(alias) != M)
            Rf_error("the alias table of 'mix' must have M entries");
        for (int j = 0; j < M; ++j) {
            // NA_INTEGER is the smallest int, so the test for a negative entry refuses it too.
            if (INTEGER(alias)[j] < 0 || INTEGER(alias)[j] >= M)
                Rf_error("the alias table of 'mix' points outside 0..M-1");
        }
        in.aliasProb = REAL(prob);
        in.alias = INTEGER(alias);
    }
    in.M = M;
    in.P0 = REAL(VECTOR_ELT(mix, 0));
    in.P1 = REAL(VECTOR_ELT(mix, 1));
    return in;
}
