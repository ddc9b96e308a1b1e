// The estimated ARL(h) of a run set as a step function of h, from the runs'
// records: run i's length at h is the time of its first record whose level
// exceeds h. Between record levels the estimate is constant; at each level
// but a run's last, that run's length moves on to the time of its next
// record. Run lengths are whole numbers, so every sum is exact and the value
// on each piece is what getARL's formulas give for the same run lengths.
// All scratch memory comes from R_alloc.
#define R_NO_REMAP
#include <algorithm>
#include <climits>
#include <cmath>
#include <R.h>
#include <Rinternals.h>

#include "curve.h"
#include "r_list.h"
#include "routines.h"

// level, time, run (1-based): the records; nRep runs, change point tau.
// Levels within a relative atomTol of their neighbours form a cluster; a
// cluster with records of at least atomRuns distinct runs is an atom (a true
// step of the chart's statistic). cap: the run cap, the time of a run that
// ended unsignalled.
extern "C" SEXP dorvik_curve(SEXP level, SEXP time, SEXP run, SEXP nRep,
                             SEXP tau, SEXP atomTol, SEXP atomRuns, SEXP cap)
{
    if (TYPEOF(level) != REALSXP || TYPEOF(time) != INTSXP ||
        TYPEOF(run) != INTSXP || XLENGTH(time) != XLENGTH(level) ||
        XLENGTH(run) != XLENGTH(level))
        Rf_error("records must be level (double), time and run (integer) of one length");
    return dorvik::curveOf(REAL(level), INTEGER(time), INTEGER(run),
                           XLENGTH(level), Rf_asInteger(nRep), Rf_asInteger(tau),
                           Rf_asReal(atomTol), Rf_asInteger(atomRuns),
                           Rf_asInteger(cap));
}

namespace dorvik {

SEXP curveOf(const double* L, const int* t, const int* r, R_xlen_t n, int N,
             int T, double tol, int minRuns, int runCap)
{
    if (N < 1) Rf_error("'nRep' must be >= 1");
    // Every run has a record, so N <= n (checked before N + 1 is formed,
    // which overflows for N = INT_MAX); records are indexed by int.
    if (static_cast<R_xlen_t>(N) > n)
        Rf_error("%d runs but %lld records: every run has at least one record", N,
                 static_cast<long long>(n));
    if (n > INT_MAX) Rf_error("more than %d records", INT_MAX);

    // Stable counting sort by run: each run's records in the order made,
    // which is time order.
    int* start = reinterpret_cast<int*>(R_alloc(N + 1, sizeof(int)));
    std::fill(start, start + N + 1, 0);
    for (R_xlen_t i = 0; i < n; ++i) {
        if (r[i] < 1 || r[i] > N) Rf_error("record %lld names run %d of %d", (long long)i + 1, r[i], N);
        ++start[r[i]];
    }
    for (int i = 1; i <= N; ++i) {
        if (start[i] == 0) Rf_error("run %d has no record", i);
        start[i] += start[i - 1];
    }
    int* pos = reinterpret_cast<int*>(R_alloc(N + 1, sizeof(int)));
    std::copy(start, start + N + 1, pos);
    int* byRun = reinterpret_cast<int*>(R_alloc(n, sizeof(int)));
    for (R_xlen_t i = 0; i < n; ++i) byRun[pos[r[i] - 1]++] = static_cast<int>(i);

    // The curve is determined below the least last record of a run.
    double hEnd = R_PosInf;
    dorvik::RunLengthSums base;
    base.cap = runCap;
    R_xlen_t nEvents = 0;
    for (int k = 0; k < N; ++k) {
        const int first = byRun[start[k]], last = byRun[start[k + 1] - 1];
        hEnd = std::min(hEnd, L[last]);
        base.add(t[first], T, 1.0);
    }
    for (int k = 0; k < N; ++k) {
        for (int j = start[k]; j < start[k + 1] - 1; ++j) {
            const int a = byRun[j], b = byRun[j + 1];
            if (t[b] < t[a]) Rf_error("run %d's records are not in time order", k + 1);
            if (L[a] < hEnd) ++nEvents;
        }
    }
    // Events: (record, next record of the same run) below hEnd, by level
    // (ties in the order made), sorted as flat pairs for speed: while
    // sorting, `run` holds the event's place in the order made and from
    // and to the two records; then the run and the records' times.
    const R_xlen_t nAlloc = nEvents > 0 ? nEvents : 1;
    CurveEvent* ev = reinterpret_cast<CurveEvent*>(R_alloc(nAlloc, sizeof(CurveEvent)));
    R_xlen_t e = 0;
    for (int k = 0; k < N; ++k) {
        for (int j = start[k]; j < start[k + 1] - 1; ++j) {
            if (L[byRun[j]] < hEnd) {
                ev[e] = CurveEvent{L[byRun[j]], static_cast<int>(e), byRun[j], byRun[j + 1]};
                ++e;
            }
        }
    }
    std::sort(ev, ev + nEvents, [](const CurveEvent& a, const CurveEvent& b) {
        return a.level < b.level || (a.level == b.level && a.run < b.run);
    });
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        ev[i] = CurveEvent{ev[i].level, r[ev[i].from], t[ev[i].from], t[ev[i].to]};
    }
    return curveFromEvents(ev, nEvents, base, N, T, tol, minRuns, hEnd);
}

SEXP curveFromEvents(const CurveEvent* ev, R_xlen_t nEvents, const RunLengthSums& base,
                     int N, int T, double tol, int minRuns, double hEnd)
{
    // Clusters of nearly equal levels, and the distinct runs in each.
    int* cluster = reinterpret_cast<int*>(R_alloc(nEvents > 0 ? nEvents : 1, sizeof(int)));
    int* seen = reinterpret_cast<int*>(R_alloc(N + 1, sizeof(int)));
    std::fill(seen, seen + N + 1, 0);
    int* distinct = reinterpret_cast<int*>(R_alloc(nEvents + 1, sizeof(int)));
    int nClusters = 0;
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        const double lv = ev[i].level;
        if (i == 0 || lv - ev[i - 1].level > tol * std::max(std::fabs(lv), 1.0)) {
            ++nClusters;
            distinct[nClusters] = 0;
        }
        cluster[i] = nClusters;
        if (seen[ev[i].run] != nClusters) {
            seen[ev[i].run] = nClusters;
            ++distinct[nClusters];
        }
    }

    R_xlen_t nPieces = 1;
    for (R_xlen_t i = 0; i < nEvents; ++i)
        if (i == nEvents - 1 || ev[i + 1].level != ev[i].level) ++nPieces;

    CurvePieces pieces(nPieces);
    auto write = [&](R_xlen_t p, double lo, const RunLengthSums& s, int c) {
        pieces.write(p, lo, s, c, c > 0 && distinct[c] >= minRuns);
    };
    RunLengthSums s = base;
    write(0, 0.0, s, 0);
    R_xlen_t p = 1;
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        s.add(ev[i].from, T, -1.0);
        s.add(ev[i].to, T, 1.0);
        if (i == nEvents - 1 || ev[i + 1].level != ev[i].level) {
            write(p, ev[i].level, s, cluster[i]);
            pieces.upper(p - 1, ev[i].level);
            ++p;
        }
    }
    return pieces.finish(hEnd);
}

CurvePieces::CurvePieces(R_xlen_t nPieces) : nPieces_(nPieces) {
    const char* names[] = {"h", "upper", "ARL", "SE", "n", "capped", "atom",
                           "cluster", "hEnd"};
    out_ = PROTECT(namedList(names, 9));
    const auto real = [&](int i) {
        SEXP v = Rf_allocVector(REALSXP, nPieces);
        SET_VECTOR_ELT(out_, i, v);
        return REAL(v);
    };
    const auto ints = [&](int i, SEXPTYPE type) {
        SEXP v = Rf_allocVector(type, nPieces);
        SET_VECTOR_ELT(out_, i, v);
        return type == LGLSXP ? LOGICAL(v) : INTEGER(v);
    };
    h_ = real(0);
    up_ = real(1);
    arl_ = real(2);
    se_ = real(3);
    cnt_ = ints(4, INTSXP);
    capped_ = ints(5, INTSXP);
    atom_ = ints(6, LGLSXP);
    cluster_ = ints(7, INTSXP);
}

void CurvePieces::write(R_xlen_t p, double lo, const RunLengthSums& s, int cluster,
                        bool atom) {
    h_[p] = lo;
    cnt_[p] = static_cast<int>(s.n);
    capped_[p] = static_cast<int>(s.capped);
    arl_[p] = s.n > 0 ? s.arl() : NA_REAL;
    se_[p] = s.n > 0 ? s.se() : NA_REAL;
    cluster_[p] = cluster;
    atom_[p] = atom;
}

SEXP CurvePieces::finish(double hEnd) {
    up_[nPieces_ - 1] = hEnd;
    SET_VECTOR_ELT(out_, 8, Rf_ScalarReal(hEnd));
    UNPROTECT(1);
    return out_;
}

}  // namespace dorvik
