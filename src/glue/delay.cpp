// The engine's .Call routine of delayProfile() (core/delay.h): its
// arguments checked, its results in R's vectors.
#define R_NO_REMAP
#include <climits>
#include <cstring>
#include <R.h>
#include <Rinternals.h>

#include "../core/delay.h"
#include "mix_argument.h"
#include "r_list.h"
#include "routines.h"

// p0, p1: d doubles; k, h: doubles; tau: ascending distinct integers in
// 0 .. maxRL - 1; nRep, size (observations per time point) and maxRL (the
// time points, counted from the run's start, after which a run ends
// unsignalled): integers; mix: NULL, or a case mix list(P0, P1, aliasProb,
// alias) as dorvik_runs_new takes it (P0, P1 d x M doubles, the alias table
// NULL for equal weights), p0 and p1 then standing in for its first
// profile. Returns list(delay, signal, capped, draws): delay
// the nRep x length(tau) integer matrix of T - tau for the runs alive after
// tau (T > tau), NA for the others; signal each run's in-control signal time
// (NA when it survives the last change point); capped per change point the
// continuations that reached maxRL without a signal; draws the time points
// drawn in all.
SEXP dorvik_delay(SEXP p0, SEXP p1, SEXP k, SEXP h, SEXP tau,
                             SEXP nRep, SEXP size, SEXP maxRL, SEXP mix)
{
    if (TYPEOF(p0) != REALSXP || TYPEOF(p1) != REALSXP ||
        XLENGTH(p1) != XLENGTH(p0) || XLENGTH(p0) < 1 || XLENGTH(p0) > INT_MAX / 4)
        Rf_error("'p0' and 'p1' must be double vectors of one length");
    if (TYPEOF(k) != REALSXP || XLENGTH(k) != 1 || TYPEOF(h) != REALSXP ||
        XLENGTH(h) != 1)
        Rf_error("'k' and 'h' must be doubles");
    if (TYPEOF(nRep) != INTSXP || XLENGTH(nRep) != 1 || INTEGER(nRep)[0] < 0 ||
        TYPEOF(size) != INTSXP || XLENGTH(size) != 1 || INTEGER(size)[0] < 1 ||
        TYPEOF(maxRL) != INTSXP || XLENGTH(maxRL) != 1 || INTEGER(maxRL)[0] < 1)
        Rf_error("'nRep', 'size' and 'maxRL' must be integers (nRep >= 0, size and maxRL >= 1)");
    if (TYPEOF(tau) != INTSXP || XLENGTH(tau) < 1 || XLENGTH(tau) > INT_MAX)
        Rf_error("'tau' must be a non-empty integer vector");
    const int d = static_cast<int>(XLENGTH(p0));
    const int nTau = static_cast<int>(XLENGTH(tau));
    const int N = INTEGER(nRep)[0], cap = INTEGER(maxRL)[0];
    for (int j = 0; j < nTau; ++j) {
        const int t = INTEGER(tau)[j];
        if (t == NA_INTEGER || t < 0 || t >= cap || (j > 0 && t <= INTEGER(tau)[j - 1]))
            Rf_error("'tau' must be ascending, distinct and in 0 .. maxRL - 1");
    }

    const dorvik::MixInput mixed = dorvik::mixArgument(mix, d);

    SEXP delay = PROTECT(Rf_allocMatrix(INTSXP, N, nTau));
    SEXP signal = PROTECT(Rf_allocVector(INTSXP, N));
    SEXP capped = PROTECT(Rf_allocVector(INTSXP, nTau));
    std::memset(INTEGER(capped), 0, static_cast<std::size_t>(nTau) * sizeof(int));
    const dorvik::DelayDesign design{REAL(p0), REAL(p1), d, REAL(k)[0], REAL(h)[0],
                                     INTEGER(tau), nTau, N, INTEGER(size)[0], cap, mixed};
    const double draws =
        dorvik::simulateDelays(design, INTEGER(delay), INTEGER(signal), INTEGER(capped));

    const char* names[] = {"delay", "signal", "capped", "draws"};
    SEXP out = PROTECT(dorvik::namedList(names, 4));
    SET_VECTOR_ELT(out, 0, delay);
    SET_VECTOR_ELT(out, 1, signal);
    SET_VECTOR_ELT(out, 2, capped);
    SET_VECTOR_ELT(out, 3, Rf_ScalarReal(draws));
    UNPROTECT(4);
    return out;
}
