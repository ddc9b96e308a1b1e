// The engine's .Call routines for curves (core/curve.h): the curve of
// records given by R, and the curve of a run set held in parts (the chunks
// of a clustered run set, on its workers), from each part's events already
// sorted where it lives: the session merges them instead of sorting all
// records. The merged curve is that of all the parts' records: the same
// events in the same order (by level, ties in run order), the same sums
// (whole numbers, exact in any order), clusters and atoms. Scratch memory
// from R_alloc.
#define R_NO_REMAP
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <R.h>
#include <Rinternals.h>

#include "../core/curve.h"
#include "../core/run_set.h"
#include "curve_list.h"
#include "r_list.h"
#include "routines.h"

// level, time, run (1-based): the records; nRep runs, change point tau.
// Levels within a relative atomTol of their neighbours form a cluster; a
// cluster with records of at least atomRuns distinct runs is an atom (a true
// step of the chart's statistic). cap: the run cap, the time of a run that
// ended unsignalled.
SEXP dorvik_curve(SEXP level, SEXP time, SEXP run, SEXP nRep,
                             SEXP tau, SEXP atomTol, SEXP atomRuns, SEXP cap)
{
    if (TYPEOF(level) != REALSXP || TYPEOF(time) != INTSXP ||
        TYPEOF(run) != INTSXP || XLENGTH(time) != XLENGTH(level) ||
        XLENGTH(run) != XLENGTH(level))
        Rf_error("records must be level (double), time and run (integer) of one length");
    const int N = Rf_asInteger(nRep), T = Rf_asInteger(tau);
    const dorvik::CurveEvents e =
        dorvik::curveEventsOf(REAL(level), INTEGER(time), INTEGER(run), XLENGTH(level),
                              N, T, Rf_asInteger(cap));
    return dorvik::curveList(e, N, T, Rf_asReal(atomTol), Rf_asInteger(atomRuns));
}

// The events of a part, one or more run sets (sets, a list of run sets,
// and offsets, the number of runs before each in the whole set): for each
// pair of consecutive records of a run below the part's own hEnd (the least
// last record of its runs), the level of the first and the times of both,
// with the run's number (offset + its index, from 1); sorted by level, ties
// by run (a run's records have distinct levels, so this is the order of
// the events of the whole set). With them the sums of the runs' first
// records (n, sum, sumsq, capped: see RunLengthSums, change point and cap
// those of the sets), hEnd and the number of runs. counts: how many of each
// set's first runs are taken (NA: all of them), for the curve of the first
// runs of a whole set.
SEXP dorvik_runs_events(SEXP sets, SEXP offsets, SEXP counts)
{
    if (TYPEOF(sets) != VECSXP || TYPEOF(offsets) != INTSXP ||
        XLENGTH(offsets) != XLENGTH(sets) || TYPEOF(counts) != INTSXP ||
        XLENGTH(counts) != XLENGTH(sets))
        Rf_error("'sets' must be a list of run sets, 'offsets' and 'counts' integers, one each");
    const R_xlen_t nSets = XLENGTH(sets);
    // R_alloc scratch: the checks below may raise an R error.
    dorvik::RunSet** rs = reinterpret_cast<dorvik::RunSet**>(
        R_alloc(nSets > 0 ? nSets : 1, sizeof(dorvik::RunSet*)));
    int* take = reinterpret_cast<int*>(R_alloc(nSets > 0 ? nSets : 1, sizeof(int)));
    double hEnd = R_PosInf;
    dorvik::RunLengthSums base;
    int nRuns = 0;
    for (R_xlen_t k = 0; k < nSets; ++k) {
        rs[k] = dorvik::runSet(VECTOR_ELT(sets, k));
        const int off = INTEGER(offsets)[k];
        if (off == NA_INTEGER || off < 0) Rf_error("'offsets' must be integers >= 0");
        const int c = INTEGER(counts)[k];
        if (c != NA_INTEGER && c < 0) Rf_error("'counts' must be integers >= 0 or NA");
        take[k] = c == NA_INTEGER || c > rs[k]->nRep ? rs[k]->nRep : c;
        // Runs are numbered by int in the whole set.
        if (off > INT_MAX - take[k] || nRuns > INT_MAX - take[k])
            Rf_error("the runs of the sets number more than %d", INT_MAX);
        base.cap = rs[k]->maxRL;
        for (int i = 0; i < take[k]; ++i) {
            if (rs[k]->first[i] < 0) Rf_error("run %d has no record", off + i + 1);
            hEnd = std::min(hEnd, rs[k]->level[rs[k]->last[i]]);
            base.add(rs[k]->time[rs[k]->first[i]], rs[k]->tau);
        }
        nRuns += take[k];
    }
    R_xlen_t n = 0;
    for (R_xlen_t k = 0; k < nSets; ++k)
        for (int i = 0; i < take[k]; ++i)
            for (int j = rs[k]->first[i]; rs[k]->next[j] >= 0; j = rs[k]->next[j])
                n += rs[k]->level[j] < hEnd;
    using Event = dorvik::CurveEvent;
    Event* ev = reinterpret_cast<Event*>(R_alloc(n > 0 ? n : 1, sizeof(Event)));
    R_xlen_t e = 0;
    for (R_xlen_t k = 0; k < nSets; ++k) {
        const dorvik::RunSet& r = *rs[k];
        const int off = INTEGER(offsets)[k];
        for (int i = 0; i < take[k]; ++i)
            for (int j = r.first[i]; r.next[j] >= 0; j = r.next[j])
                if (r.level[j] < hEnd)
                    ev[e++] = Event{r.level[j], off + i + 1, r.time[j], r.time[r.next[j]]};
    }
    std::sort(ev, ev + n, [](const Event& x, const Event& y) {
        return x.level < y.level || (x.level == y.level && x.run < y.run);
    });
    const char* names[] = {"level", "from", "to", "run", "base", "hEnd", "nRuns"};
    SEXP out = PROTECT(dorvik::namedList(names, 7));
    SEXP lv = Rf_allocVector(REALSXP, n); SET_VECTOR_ELT(out, 0, lv);
    SEXP fr = Rf_allocVector(INTSXP, n); SET_VECTOR_ELT(out, 1, fr);
    SEXP to = Rf_allocVector(INTSXP, n); SET_VECTOR_ELT(out, 2, to);
    SEXP rn = Rf_allocVector(INTSXP, n); SET_VECTOR_ELT(out, 3, rn);
    for (R_xlen_t i = 0; i < n; ++i) {
        REAL(lv)[i] = ev[i].level;
        INTEGER(fr)[i] = ev[i].from;
        INTEGER(to)[i] = ev[i].to;
        INTEGER(rn)[i] = ev[i].run;
    }
    SEXP b = Rf_allocVector(REALSXP, 4); SET_VECTOR_ELT(out, 4, b);
    REAL(b)[0] = base.n;
    REAL(b)[1] = base.sum;
    REAL(b)[2] = base.sumsq;
    REAL(b)[3] = base.capped;
    SET_VECTOR_ELT(out, 5, Rf_ScalarReal(hEnd));
    SET_VECTOR_ELT(out, 6, Rf_ScalarInteger(nRuns));
    UNPROTECT(1);
    return out;
}

// The curve of nRep runs (change point tau, cap `cap`) from parts, a list
// of dorvik_runs_events() results that hold every run once; the other
// arguments as for dorvik_curve, and the same result.
SEXP dorvik_curve_merge(SEXP parts, SEXP nRep, SEXP tau, SEXP atomTol,
                                   SEXP atomRuns, SEXP cap)
{
    if (TYPEOF(parts) != VECSXP) Rf_error("'parts' must be a list");
    const int N = Rf_asInteger(nRep), T = Rf_asInteger(tau);
    const int minRuns = Rf_asInteger(atomRuns), runCap = Rf_asInteger(cap);
    const double tol = Rf_asReal(atomTol);
    if (N == NA_INTEGER || N < 1) Rf_error("'nRep' must be >= 1");
    const R_xlen_t nParts = XLENGTH(parts);
    double hEnd = R_PosInf;
    dorvik::RunLengthSums base;
    base.cap = runCap;
    double runs = 0;
    for (R_xlen_t k = 0; k < nParts; ++k) {
        SEXP p = VECTOR_ELT(parts, k);
        if (TYPEOF(p) != VECSXP || XLENGTH(p) != 7 ||
            TYPEOF(VECTOR_ELT(p, 0)) != REALSXP || TYPEOF(VECTOR_ELT(p, 1)) != INTSXP ||
            TYPEOF(VECTOR_ELT(p, 2)) != INTSXP || TYPEOF(VECTOR_ELT(p, 3)) != INTSXP ||
            XLENGTH(VECTOR_ELT(p, 1)) != XLENGTH(VECTOR_ELT(p, 0)) ||
            XLENGTH(VECTOR_ELT(p, 2)) != XLENGTH(VECTOR_ELT(p, 0)) ||
            XLENGTH(VECTOR_ELT(p, 3)) != XLENGTH(VECTOR_ELT(p, 0)) ||
            TYPEOF(VECTOR_ELT(p, 4)) != REALSXP || XLENGTH(VECTOR_ELT(p, 4)) != 4)
            Rf_error("part %lld is not the events of a run set", (long long)k + 1);
        hEnd = std::min(hEnd, Rf_asReal(VECTOR_ELT(p, 5)));
        const double* b = REAL(VECTOR_ELT(p, 4));
        base.n += b[0];
        base.sum += b[1];
        base.sumsq += b[2];
        base.capped += b[3];
        runs += Rf_asInteger(VECTOR_ELT(p, 6));
    }
    if (runs != N) Rf_error("the parts hold %.0f runs, not %d", runs, N);

    // Merge: the least level first, ties by run; within a part the events
    // are in that order already. Only events below the whole set's hEnd.
    // The parts are copied one after another and merged pairwise, a pass
    // per doubling (two buffers, no heap): linear passes over few parts.
    // Scratch from R_alloc only, so an error here leaks nothing.
    using Event = dorvik::CurveEvent;
    R_xlen_t nEvents = 0;
    R_xlen_t* bound = reinterpret_cast<R_xlen_t*>(R_alloc(nParts + 1, sizeof(R_xlen_t)));
    bound[0] = 0;
    for (R_xlen_t k = 0; k < nParts; ++k) {
        const double* Lk = REAL(VECTOR_ELT(VECTOR_ELT(parts, k), 0));
        const R_xlen_t m = XLENGTH(VECTOR_ELT(VECTOR_ELT(parts, k), 0));
        nEvents += std::lower_bound(Lk, Lk + m, hEnd) - Lk;
        bound[k + 1] = nEvents;
    }
    const R_xlen_t nAlloc = nEvents > 0 ? nEvents : 1;
    Event* ev = reinterpret_cast<Event*>(R_alloc(nAlloc, sizeof(Event)));
    Event* spare = reinterpret_cast<Event*>(R_alloc(nAlloc, sizeof(Event)));
    for (R_xlen_t k = 0; k < nParts; ++k) {
        SEXP q = VECTOR_ELT(parts, k);
        const double* pL = REAL(VECTOR_ELT(q, 0));
        const int* pF = INTEGER(VECTOR_ELT(q, 1));
        const int* pT = INTEGER(VECTOR_ELT(q, 2));
        const int* pR = INTEGER(VECTOR_ELT(q, 3));
        for (R_xlen_t j = 0, i = bound[k]; i < bound[k + 1]; ++i, ++j) {
            if (pR[j] < 1 || pR[j] > N) Rf_error("an event names run %d of %d", pR[j], N);
            ev[i] = Event{pL[j], pR[j], pF[j], pT[j]};
        }
    }
    const auto before = [](const Event& x, const Event& y) {
        return x.level < y.level || (x.level == y.level && x.run < y.run);
    };
    R_xlen_t nRuns = nParts;
    while (nRuns > 1) {
        R_xlen_t kept = 0;
        for (R_xlen_t k = 0; k < nRuns; k += 2, ++kept) {
            const R_xlen_t lo = bound[k], mid = bound[k + 1];
            const R_xlen_t hi = k + 2 <= nRuns ? bound[k + 2] : mid;
            std::merge(ev + lo, ev + mid, ev + mid, ev + hi, spare + lo, before);
            bound[kept] = lo;
        }
        bound[kept] = bound[nRuns];
        nRuns = kept;
        std::swap(ev, spare);
    }

    return dorvik::curveList(dorvik::CurveEvents{ev, nEvents, base, hEnd}, N, T, tol, minRuns);
}
