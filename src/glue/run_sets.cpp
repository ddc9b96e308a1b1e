// The engine's .Call routines for run sets: make one, continue it to a
// level, read its records. A run set lives behind an external pointer whose
// finalizer frees it, so nothing is lost when R drops it or a call fails.
#define R_NO_REMAP
#include <algorithm>
#include <cmath>
#include <R.h>
#include <Rinternals.h>

#include "../core/caught.h"
#include "../core/curve.h"
#include "../core/run_set.h"
#include "../core/run_set_continue.h"
#include "curve_list.h"
#include "mix_argument.h"
#include "r_list.h"
#include "routines.h"

namespace {

void freeRunSet(SEXP ptr)
{
    delete static_cast<dorvik::RunSet*>(R_ExternalPtrAddr(ptr));
    R_ClearExternalPtr(ptr);
}

}  // namespace

dorvik::RunSet* dorvik::runSet(SEXP ptr)
{
    if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != Rf_install("dorvik_run_set"))
        Rf_error("not a run set");
    auto* rs = static_cast<dorvik::RunSet*>(R_ExternalPtrAddr(ptr));
    if (!rs) Rf_error("the run set is no longer available (saved and reloaded?)");
    return rs;
}

using dorvik::runSet;

// size: observations per time point (1, or a sample drawn by rmultinom);
// maxRL: the time points after which a run ends unsignalled (the cap).
// mix: NULL, or a case mix (mix_argument.h); p0 and p1 are then its first
// profile (the chart's storage). With size > 1 each time point
// draws one profile and a sample of size from it.
SEXP dorvik_runs_new(SEXP p0, SEXP p1, SEXP k, SEXP tau, SEXP nRep,
                                SEXP size, SEXP maxRL, SEXP mix)
{
    if (TYPEOF(p0) != REALSXP || TYPEOF(p1) != REALSXP ||
        XLENGTH(p1) != XLENGTH(p0) || XLENGTH(p0) < 1 || XLENGTH(p0) > INT_MAX)
        Rf_error("'p0' and 'p1' must be double vectors of one length");
    if (TYPEOF(k) != REALSXP || XLENGTH(k) != 1 || TYPEOF(tau) != INTSXP ||
        XLENGTH(tau) != 1 || TYPEOF(nRep) != INTSXP || XLENGTH(nRep) != 1 ||
        INTEGER(nRep)[0] < 0)
        Rf_error("'k' must be a double, 'tau' and 'nRep' integers");
    if (TYPEOF(size) != INTSXP || XLENGTH(size) != 1 || INTEGER(size)[0] < 1)
        Rf_error("'size' must be an integer >= 1");
    if (TYPEOF(maxRL) != INTSXP || XLENGTH(maxRL) != 1 || INTEGER(maxRL)[0] < 1)
        Rf_error("'maxRL' must be an integer >= 1");
    const dorvik::MixInput mixed = dorvik::mixArgument(mix, XLENGTH(p0));
    const int M = mixed.M;
    SEXP ptr = PROTECT(R_MakeExternalPtr(nullptr, Rf_install("dorvik_run_set"),
                                         R_NilValue));
    R_RegisterCFinalizerEx(ptr, freeRunSet, TRUE);
    // The set is owned by the pointer as soon as it is made (its finalizer
    // frees it), so an R error or a C++ exception from here on leaves
    // nothing behind.
    dorvik::Caught caught;
    dorvik::catching(&caught, [&] {
        auto* rs = new dorvik::RunSet(static_cast<int>(XLENGTH(p0)), INTEGER(nRep)[0],
                                      REAL(p0), REAL(p1), REAL(k)[0], INTEGER(tau)[0],
                                      INTEGER(size)[0], INTEGER(maxRL)[0]);
        R_SetExternalPtrAddr(ptr, rs);
        if (M > 0) {
            rs->setMix(mixed);
            rs->makePlans();
        }
    });
    caught.raise("a run set of %d runs", INTEGER(nRep)[0]);
    UNPROTECT(1);
    return ptr;
}

// Gives a new run set (fixed p0, not yet continued) a known schedule: S0
// d x T doubles (row t of the schedule in column t), sizes T integers >= 1
// (observations per time point). Its runs are capped at T + 1 time points
// (or at the set's own cap, if sooner), the one past the schedule taking no
// draw.
SEXP dorvik_runs_schedule(SEXP ptr, SEXP S0, SEXP sizes)
{
    dorvik::RunSet* rs = runSet(ptr);
    if (rs->nProfiles > 0 || rs->nPeriods > 0 || rs->observations() > 0)
        Rf_error("a schedule is given to a new run set with a fixed p0 only");
    const R_xlen_t d = rs->d;
    if (TYPEOF(S0) != REALSXP || XLENGTH(S0) % d != 0 || XLENGTH(S0) / d < 1 ||
        XLENGTH(S0) / d >= INT_MAX)
        Rf_error("'S0' must be d x T doubles");
    const R_xlen_t T = XLENGTH(S0) / d;
    if (TYPEOF(sizes) != INTSXP || XLENGTH(sizes) != T)
        Rf_error("'sizes' must be T integers");
    for (R_xlen_t t = 0; t < T; ++t)
        if (INTEGER(sizes)[t] < 1 || INTEGER(sizes)[t] == NA_INTEGER)
            Rf_error("'sizes' must be integers >= 1");
    dorvik::Caught caught;
    dorvik::catching(&caught, [&] { rs->setSchedule(static_cast<int>(T), REAL(S0), INTEGER(sizes)); });
    caught.raise("a schedule of %d time points", static_cast<int>(T));
    return R_NilValue;
}

// Continues the first nRuns runs (all for NA) to hMax.
SEXP dorvik_runs_continue(SEXP ptr, SEXP hMax, SEXP nRuns)
{
    dorvik::RunSet* rs = runSet(ptr);
    // An infinite level is never exceeded, not even by a capped run's
    // record: a run would go on past the cap.
    if (TYPEOF(hMax) != REALSXP || XLENGTH(hMax) != 1 || !(REAL(hMax)[0] >= 0) ||
        !std::isfinite(REAL(hMax)[0]))
        Rf_error("'hMax' must be a finite double >= 0; got %g",
                 TYPEOF(hMax) == REALSXP && XLENGTH(hMax) == 1 ? REAL(hMax)[0] : NA_REAL);
    if (TYPEOF(nRuns) != INTSXP || XLENGTH(nRuns) != 1)
        Rf_error("'nRuns' must be an integer");
    const int n = INTEGER(nRuns)[0] == NA_INTEGER ? -1 : INTEGER(nRuns)[0];
    return Rf_ScalarReal(dorvik::continueRunSet(*rs, REAL(hMax)[0], n));
}

// The records from index `from` (0-based) on, as list(level, time, run),
// runs numbered from 1.
SEXP dorvik_runs_records(SEXP ptr, SEXP from)
{
    dorvik::RunSet* rs = runSet(ptr);
    const R_xlen_t n = static_cast<R_xlen_t>(rs->level.size());
    R_xlen_t first = TYPEOF(from) == INTSXP && XLENGTH(from) == 1 ? INTEGER(from)[0] : 0;
    if (first < 0 || first > n) first = n;
    const R_xlen_t len = n - first;
    const char* names[] = {"level", "time", "run"};
    SEXP out = PROTECT(dorvik::levelTimesList(names, len, len));
    double* level = REAL(VECTOR_ELT(out, 0));
    int* time = INTEGER(VECTOR_ELT(out, 1));
    int* run = INTEGER(VECTOR_ELT(out, 2));
    for (R_xlen_t i = 0; i < len; ++i) {
        level[i] = rs->level[first + i];
        time[i] = rs->time[first + i];
        run[i] = rs->run[first + i] + 1;
    }
    UNPROTECT(1);
    return out;
}

// Every run's records in time order, runs one after another, from the
// runs' chains: list(level, time, count), count[i] the records of run i
// (what design-curve.R's run paths are made of, without sorting records).
SEXP dorvik_runs_paths(SEXP ptr)
{
    dorvik::RunSet* rs = runSet(ptr);
    const R_xlen_t n = static_cast<R_xlen_t>(rs->level.size());
    const char* names[] = {"level", "time", "count"};
    SEXP out = PROTECT(dorvik::levelTimesList(names, n, rs->nRep));
    double* level = REAL(VECTOR_ELT(out, 0));
    int* time = INTEGER(VECTOR_ELT(out, 1));
    int* count = INTEGER(VECTOR_ELT(out, 2));
    R_xlen_t at = 0;
    for (int i = 0; i < rs->nRep; ++i) {
        int c = 0;
        for (int j = rs->first[i]; j >= 0; j = rs->next[j], ++c, ++at) {
            level[at] = rs->level[j];
            time[at] = rs->time[j];
        }
        count[i] = c;
    }
    UNPROTECT(1);
    return out;
}

// The curve of the first nRuns runs (all for NA), from the set's records
// without copying them to R; the arguments after nRuns as for dorvik_curve.
SEXP dorvik_runs_curve(SEXP ptr, SEXP nRuns, SEXP atomTol,
                                  SEXP atomRuns)
{
    dorvik::RunSet* rs = runSet(ptr);
    int N = Rf_asInteger(nRuns);
    if (N == NA_INTEGER || N > rs->nRep) N = rs->nRep;
    const R_xlen_t total = static_cast<R_xlen_t>(rs->level.size());
    R_xlen_t n = 0;
    for (R_xlen_t i = 0; i < total; ++i) n += rs->run[i] < N;
    double* L = reinterpret_cast<double*>(R_alloc(n > 0 ? n : 1, sizeof(double)));
    int* t = reinterpret_cast<int*>(R_alloc(n > 0 ? n : 1, sizeof(int)));
    int* r = reinterpret_cast<int*>(R_alloc(n > 0 ? n : 1, sizeof(int)));
    R_xlen_t j = 0;
    for (R_xlen_t i = 0; i < total; ++i) {
        if (rs->run[i] < N) {
            L[j] = rs->level[i];
            t[j] = rs->time[i];
            r[j] = rs->run[i] + 1;
            ++j;
        }
    }
    const dorvik::CurveEvents e = dorvik::curveEventsOf(L, t, r, n, N, rs->tau, rs->maxRL);
    return dorvik::curveList(e, N, rs->tau, Rf_asReal(atomTol), Rf_asInteger(atomRuns));
}

// The sums of the run lengths at level hq, each run's from its first record
// above hq (a walk along its records, no sort); *known is false where some
// run has not passed hq yet (or hq is negative or not a number).
static dorvik::RunLengthSums sumsAt(const dorvik::RunSet* rs, double hq, bool* known)
{
    dorvik::RunLengthSums sums;
    sums.cap = rs->maxRL;
    *known = hq >= 0;
    for (int i = 0; i < rs->nRep && *known; ++i) {
        int j = rs->first[i];
        while (j >= 0 && !(rs->level[j] > hq)) j = rs->next[j];
        if (j < 0) *known = false;
        else sums.add(rs->time[j], rs->tau);
    }
    return sums;
}

// A list of four columns named names, of the types given, one entry per
// level of h (a double vector): write(out, q, sums, known) fills entry q
// from the sums at h[q] (known as sumsAt() says).
template <class Write>
SEXP perLevel(const dorvik::RunSet* rs, SEXP h, const char* const* names,
              const SEXPTYPE* types, Write write)
{
    if (TYPEOF(h) != REALSXP) Rf_error("'h' must be double");
    const R_xlen_t nh = XLENGTH(h);
    SEXP out = PROTECT(dorvik::namedList(names, 4));
    for (int i = 0; i < 4; ++i) SET_VECTOR_ELT(out, i, Rf_allocVector(types[i], nh));
    for (R_xlen_t q = 0; q < nh; ++q) {
        bool known = false;
        const dorvik::RunLengthSums sums = sumsAt(rs, REAL(h)[q], &known);
        write(out, q, sums, known);
    }
    UNPROTECT(1);
    return out;
}

// The estimate at each h (at most the level every run has passed): ARL, SE,
// runs used and capped, from each run's first record above h (getARL's
// formulas; runs shorter than tau left out). NA where some run has not
// passed h.
SEXP dorvik_runs_at(SEXP ptr, SEXP h)
{
    const char* names[] = {"ARL", "SE", "n", "capped"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, INTSXP, INTSXP};
    return perLevel(runSet(ptr), h, names, types,
                    [](SEXP out, R_xlen_t q, const dorvik::RunLengthSums& sums, bool known) {
                        const bool some = known && sums.n > 0;
                        REAL(VECTOR_ELT(out, 0))[q] = some ? sums.arl() : NA_REAL;
                        REAL(VECTOR_ELT(out, 1))[q] = some ? sums.se() : NA_REAL;
                        INTEGER(VECTOR_ELT(out, 2))[q] = known ? static_cast<int>(sums.n) : NA_INTEGER;
                        INTEGER(VECTOR_ELT(out, 3))[q] =
                            known ? static_cast<int>(sums.capped) : NA_INTEGER;
                    });
}

// The sums behind the estimate at each h, for pooling run sets exactly: n,
// sum, sum of squares (of run lengths counted from tau, runs shorter than tau
// left out) and capped, as doubles holding whole numbers; NA where some run
// has not passed h. Whole numbers below 2^53 add exactly in any order, so
// the pooled estimate of several sets is that of one set of all their runs.
SEXP dorvik_runs_sums(SEXP ptr, SEXP h)
{
    const char* names[] = {"n", "sum", "sumsq", "capped"};
    const SEXPTYPE types[] = {REALSXP, REALSXP, REALSXP, REALSXP};
    return perLevel(runSet(ptr), h, names, types,
                    [](SEXP out, R_xlen_t q, const dorvik::RunLengthSums& sums, bool known) {
                        const double values[] = {sums.n, sums.sum, sums.sumsq, sums.capped};
                        for (int i = 0; i < 4; ++i)
                            REAL(VECTOR_ELT(out, i))[q] = known ? values[i] : NA_REAL;
                    });
}

// Each run's running maximum: the level of its last record (0 before its
// first, +Inf once it reached the cap).
SEXP dorvik_runs_tops(SEXP ptr)
{
    dorvik::RunSet* rs = runSet(ptr);
    SEXP out = PROTECT(Rf_allocVector(REALSXP, rs->nRep));
    std::copy(rs->top.begin(), rs->top.end(), REAL(out));
    UNPROTECT(1);
    return out;
}

// Time points simulated in all.
SEXP dorvik_runs_observations(SEXP ptr)
{
    return Rf_ScalarReal(runSet(ptr)->observations());
}
