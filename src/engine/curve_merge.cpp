// The curve of a run set held in parts (the chunks of a clustered run set,
// on its workers), from each part's events already sorted where it lives:
// the session merges them instead of sorting all records. The result is
// the curve of curve.cpp for all the parts' records: the same events in the
// same order (by level, ties in run order), the same sums (whole numbers,
// exact in any order), clusters and atoms. Scratch memory from R_alloc.
#define R_NO_REMAP
#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>
#include <R.h>
#include <Rinternals.h>

#include "curve.h"
#include "r_list.h"
#include "routines.h"
#include "run_set.h"

namespace {

dorvik::RunSet* eventsRunSet(SEXP ptr)
{
    if (TYPEOF(ptr) != EXTPTRSXP || R_ExternalPtrTag(ptr) != Rf_install("dorvik_run_set"))
        Rf_error("not a run set");
    auto* rs = static_cast<dorvik::RunSet*>(R_ExternalPtrAddr(ptr));
    if (!rs) Rf_error("the run set is no longer available (saved and reloaded?)");
    return rs;
}

}  // namespace

// The events of a part, one or more run sets (sets, a list of run sets,
// and offsets, the number of runs before each in the whole set): for each
// pair of consecutive records of a run below the part's own hEnd (the least
// last record of its runs), the level of the first and the times of both,
// with the run's number (offset + its index, from 1); sorted by level, ties
// by run (a run's records have distinct levels, so this is the order of
// the events of the whole set). With them the sums of the runs' first
// records (n, sum, sumsq, capped: see RunLengthSums, change point and cap
// those of the sets), hEnd and the number of runs.
extern "C" SEXP dorvik_runs_events(SEXP sets, SEXP offsets)
{
    if (TYPEOF(sets) != VECSXP || TYPEOF(offsets) != INTSXP ||
        XLENGTH(offsets) != XLENGTH(sets))
        Rf_error("'sets' must be a list of run sets and 'offsets' integers, one each");
    const R_xlen_t nSets = XLENGTH(sets);
    std::vector<dorvik::RunSet*> rs(nSets);
    double hEnd = R_PosInf;
    dorvik::RunLengthSums base;
    int nRuns = 0;
    for (R_xlen_t k = 0; k < nSets; ++k) {
        rs[k] = eventsRunSet(VECTOR_ELT(sets, k));
        const int off = INTEGER(offsets)[k];
        if (off == NA_INTEGER || off < 0) Rf_error("'offsets' must be integers >= 0");
        base.cap = rs[k]->maxRL;
        for (int i = 0; i < rs[k]->nRep; ++i) {
            if (rs[k]->first[i] < 0) Rf_error("run %d has no record", off + i + 1);
            hEnd = std::min(hEnd, rs[k]->level[rs[k]->last[i]]);
            base.add(rs[k]->time[rs[k]->first[i]], rs[k]->tau);
        }
        nRuns += rs[k]->nRep;
    }
    R_xlen_t n = 0;
    for (R_xlen_t k = 0; k < nSets; ++k)
        for (int i = 0; i < rs[k]->nRep; ++i)
            for (int j = rs[k]->first[i]; rs[k]->next[j] >= 0; j = rs[k]->next[j])
                n += rs[k]->level[j] < hEnd;
    struct Event {
        double level;
        int run, from, to;
    };
    Event* ev = reinterpret_cast<Event*>(R_alloc(n > 0 ? n : 1, sizeof(Event)));
    R_xlen_t e = 0;
    for (R_xlen_t k = 0; k < nSets; ++k) {
        const dorvik::RunSet& r = *rs[k];
        const int off = INTEGER(offsets)[k];
        for (int i = 0; i < r.nRep; ++i)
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
extern "C" SEXP dorvik_curve_merge(SEXP parts, SEXP nRep, SEXP tau, SEXP atomTol,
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
    R_xlen_t nEvents = 0;
    std::vector<R_xlen_t> len(nParts), at(nParts, 0);
    for (R_xlen_t k = 0; k < nParts; ++k) {
        const double* L = REAL(VECTOR_ELT(VECTOR_ELT(parts, k), 0));
        const R_xlen_t m = XLENGTH(VECTOR_ELT(VECTOR_ELT(parts, k), 0));
        len[k] = std::lower_bound(L, L + m, hEnd) - L;
        nEvents += len[k];
    }
    const R_xlen_t nAlloc = nEvents > 0 ? nEvents : 1;
    double* L = reinterpret_cast<double*>(R_alloc(nAlloc, sizeof(double)));
    int* tFrom = reinterpret_cast<int*>(R_alloc(nAlloc, sizeof(int)));
    int* tTo = reinterpret_cast<int*>(R_alloc(nAlloc, sizeof(int)));
    int* run = reinterpret_cast<int*>(R_alloc(nAlloc, sizeof(int)));
    std::vector<const double*> pL(nParts);
    std::vector<const int*> pF(nParts), pT(nParts), pR(nParts);
    for (R_xlen_t k = 0; k < nParts; ++k) {
        SEXP q = VECTOR_ELT(parts, k);
        pL[k] = REAL(VECTOR_ELT(q, 0));
        pF[k] = INTEGER(VECTOR_ELT(q, 1));
        pT[k] = INTEGER(VECTOR_ELT(q, 2));
        pR[k] = INTEGER(VECTOR_ELT(q, 3));
    }
    struct Head {
        double level;
        int run;
        R_xlen_t part;
        bool operator>(const Head& o) const
        {
            return level > o.level || (level == o.level && run > o.run);
        }
    };
    std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heap;
    for (R_xlen_t k = 0; k < nParts; ++k)
        if (len[k] > 0) heap.push(Head{pL[k][0], pR[k][0], k});
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        const R_xlen_t k = heap.top().part;
        heap.pop();
        const R_xlen_t j = at[k]++;
        L[i] = pL[k][j];
        tFrom[i] = pF[k][j];
        tTo[i] = pT[k][j];
        run[i] = pR[k][j];
        if (run[i] < 1 || run[i] > N) Rf_error("an event names run %d of %d", run[i], N);
        if (at[k] < len[k]) heap.push(Head{pL[k][at[k]], pR[k][at[k]], k});
    }

    // Clusters of nearly equal levels, and the distinct runs in each.
    int* cluster = reinterpret_cast<int*>(R_alloc(nAlloc, sizeof(int)));
    int* seen = reinterpret_cast<int*>(R_alloc(N + 1, sizeof(int)));
    std::fill(seen, seen + N + 1, 0);
    int* distinct = reinterpret_cast<int*>(R_alloc(nEvents + 1, sizeof(int)));
    int nClusters = 0;
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        const double lv = L[i];
        if (i == 0 || lv - L[i - 1] > tol * std::max(std::fabs(lv), 1.0)) {
            ++nClusters;
            distinct[nClusters] = 0;
        }
        cluster[i] = nClusters;
        if (seen[run[i]] != nClusters) {
            seen[run[i]] = nClusters;
            ++distinct[nClusters];
        }
    }

    R_xlen_t nPieces = 1;
    for (R_xlen_t i = 0; i < nEvents; ++i)
        if (i == nEvents - 1 || L[i + 1] != L[i]) ++nPieces;

    dorvik::CurvePieces pieces(nPieces);
    auto write = [&](R_xlen_t p, double lo, const dorvik::RunLengthSums& s, int c) {
        pieces.write(p, lo, s, c, c > 0 && distinct[c] >= minRuns);
    };
    dorvik::RunLengthSums s = base;
    write(0, 0.0, s, 0);
    R_xlen_t p = 1;
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        s.add(tFrom[i], T, -1.0);
        s.add(tTo[i], T, 1.0);
        if (i == nEvents - 1 || L[i + 1] != L[i]) {
            write(p, L[i], s, cluster[i]);
            pieces.upper(p - 1, L[i]);
            ++p;
        }
    }
    return pieces.finish(hEnd);
}
