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

namespace dorvik {

CurveEvents curveEventsOf(const double* L, const int* t, const int* r, R_xlen_t n,
                          int N, int T, int runCap)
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
    return CurveEvents{ev, nEvents, base, hEnd};
}

R_xlen_t curvePieceCount(const CurveEvents& e)
{
    R_xlen_t nPieces = 1;
    for (R_xlen_t i = 0; i < e.n; ++i)
        if (i == e.n - 1 || e.ev[i + 1].level != e.ev[i].level) ++nPieces;
    return nPieces;
}

void curvePieces(const CurveEvents& e, int N, int T, double tol, int minRuns,
                 const CurveColumns& out)
{
    const CurveEvent* ev = e.ev;
    const R_xlen_t nEvents = e.n;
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

    // Piece p from its lower level lo: the sums of its runs, its cluster.
    const auto write = [&](R_xlen_t p, double lo, const RunLengthSums& s, int c) {
        out.h[p] = lo;
        out.n[p] = static_cast<int>(s.n);
        out.capped[p] = static_cast<int>(s.capped);
        out.arl[p] = s.n > 0 ? s.arl() : NA_REAL;
        out.se[p] = s.n > 0 ? s.se() : NA_REAL;
        out.cluster[p] = c;
        out.atom[p] = c > 0 && distinct[c] >= minRuns;
    };
    RunLengthSums s = e.base;
    write(0, 0.0, s, 0);
    R_xlen_t p = 1;
    for (R_xlen_t i = 0; i < nEvents; ++i) {
        s.add(ev[i].from, T, -1.0);
        s.add(ev[i].to, T, 1.0);
        if (i == nEvents - 1 || ev[i + 1].level != ev[i].level) {
            write(p, ev[i].level, s, cluster[i]);
            out.upper[p - 1] = ev[i].level;
            ++p;
        }
    }
    out.upper[p - 1] = e.hEnd;
}

}  // namespace dorvik
