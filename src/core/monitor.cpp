// The chart applied to data: one step per time point, on the chart of the
// simulation (its grouped step; with one observation per time point it is
// the simulation's step bit for bit). All storage is R's (R_alloc and the
// caller's vectors), so an interrupt loses nothing; no random numbers are
// used.
#define R_NO_REMAP
#include <climits>
#include <cmath>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "monitor.h"

namespace dorvik {

namespace {

constexpr R_xlen_t kInterruptEvery = R_xlen_t(1) << 20;

}  // namespace

MonitorKept monitor(const ChartData& data, const MonitorRun& run)
{
    const int d = data.d;
    const R_xlen_t T = data.T;
    const bool grouped = data.grouped, varying = data.varying, again = data.restart;
    const int* xv = data.x;
    const double kk = data.k, hh = data.h, nearGap = run.gap;
    const bool keepAll = run.keepAll;
    double* y = run.y;
    double* q = run.distance;
    double* c = run.contributions;
    R_xlen_t nearAt = 0;
    double* work = reinterpret_cast<double*>(
        R_alloc(CategoryCusum::workspaceSize(d), sizeof(double)));
    double* terms = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    int* one = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));
    for (int i = 0; i < d; ++i) one[i] = 0;
    // The accumulators a step's distance was made of, read back after the
    // step only where they are kept (a signal, a new largest statistic):
    // one column per signal, in R storage that grows by doubling (freed
    // when the call returns, interrupt or not), and those at the largest
    // statistic so far.
    double* sums = reinterpret_cast<double*>(R_alloc(2 * static_cast<size_t>(d), sizeof(double)));
    double* topSums = reinterpret_cast<double*>(R_alloc(2 * static_cast<size_t>(d), sizeof(double)));
    R_xlen_t kept = 16;
    double* keptSums = reinterpret_cast<double*>(R_alloc(2 * d * kept, sizeof(double)));
    // The contributions at the same points: at each signal and at the
    // largest statistic so far.
    double* keptTerms = reinterpret_cast<double*>(R_alloc(d * kept, sizeof(double)));
    double* topTerms = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    // The signals' time points and distances, grown with the sums.
    int* at = reinterpret_cast<int*>(R_alloc(kept, sizeof(int)));
    double* keptDist = reinterpret_cast<double*>(R_alloc(kept, sizeof(double)));
    double topDist = NA_REAL;
    const double* pp = data.p0;
    double best = -1.0;
    int top = 0;

    CategoryCusum chart(d, pp, kk, work);
    if (run.startE) {
        chart.resume(run.startE, run.startO, run.startY);
    } else {
        chart.restart();
    }
    R_xlen_t nSignals = 0, t = 0;
    for (; t < T; ++t) {
        const int* g = grouped ? xv + t * d : one;
        double n = 1.0;
        if (grouped) {
            n = 0.0;
            for (int i = 0; i < d; ++i) n += g[i];
        } else {
            one[xv[t] - 1] = 1;
        }
        // This time point's in-control probabilities: its own column of a
        // matrix p0 (the risk-adjusted chart), else p0.
        const double* pt = varying ? pp + t * d : pp;
        const double yt = varying ? chart.step(g, n, pt, terms)
                                  : chart.step(g, n, terms);
        y[t] = yt;
        if (nearAt == 0 && std::fabs(yt - hh) <= nearGap) nearAt = t + 1;
        const double qt = chart.distance();
        if (keepAll) q[t] = qt;
        if (keepAll) for (int i = 0; i < d; ++i) c[t + T * i] = terms[i];
        const bool signal = !(yt <= hh);  // NaN signals too
        if (yt > best || signal) {
            // The sums the distance was made of, as the step added them.
            for (int i = 0; i < d; ++i) {
                sums[i] = static_cast<double>(g[i]) + chart.observedBefore(i);
                sums[d + i] = chart.expectedBefore(i) + n * pt[i];
            }
            if (yt > best) {
                best = yt;
                top = static_cast<int>(t + 1);
                for (int i = 0; i < 2 * d; ++i) topSums[i] = sums[i];
                for (int i = 0; i < d; ++i) topTerms[i] = terms[i];
                topDist = qt;
            }
        }
        if (!grouped) one[xv[t] - 1] = 0;
        if (signal) {
            if (nSignals == kept) {
                double* more = reinterpret_cast<double*>(R_alloc(4 * d * kept, sizeof(double)));
                for (R_xlen_t j = 0; j < 2 * d * kept; ++j) more[j] = keptSums[j];
                keptSums = more;
                double* moreTerms = reinterpret_cast<double*>(R_alloc(2 * d * kept, sizeof(double)));
                for (R_xlen_t j = 0; j < d * kept; ++j) moreTerms[j] = keptTerms[j];
                keptTerms = moreTerms;
                int* moreAt = reinterpret_cast<int*>(R_alloc(2 * kept, sizeof(int)));
                double* moreDist = reinterpret_cast<double*>(R_alloc(2 * kept, sizeof(double)));
                for (R_xlen_t j = 0; j < kept; ++j) {
                    moreAt[j] = at[j];
                    moreDist[j] = keptDist[j];
                }
                at = moreAt;
                keptDist = moreDist;
                kept *= 2;
            }
            for (int i = 0; i < 2 * d; ++i) keptSums[2 * d * nSignals + i] = sums[i];
            for (int i = 0; i < d; ++i) keptTerms[d * nSignals + i] = terms[i];
            keptDist[nSignals] = qt;
            at[nSignals++] = static_cast<int>(t + 1);
            if (!again) { ++t; break; }
            chart.restart();
        }
        if ((t + 1) % kInterruptEvery == 0) R_CheckUserInterrupt();
    }
    for (R_xlen_t s = t; s < T; ++s) {
        y[s] = NA_REAL;
        if (keepAll) q[s] = NA_REAL;
        if (keepAll) for (int i = 0; i < d; ++i) c[s + T * i] = NA_REAL;
    }


    double* E = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    double* O = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    chart.save(E, O);
    return MonitorKept{nSignals, at,  keptSums, keptTerms, keptDist, top, topSums,
                       topTerms, topDist, nearAt, E, O, chart.statistic()};
}

// Events to a signal: the chart run as monitor() runs it (from rest), and at each time point t where want[t] is TRUE,
// per category i the least number j >= 0 of further observations of i that,
// added to the sample of time t (then n_t + j observations, expected
// (n_t + j) p_t), make the step at t signal, from the state the chart was
// in before t. A step's distance is convex in j (a sum of squares over
// positive linear terms), so once j signals every larger j does: j is found
// by doubling and bisection, each try a step of a second chart resumed from
// the saved state (resume() and save() keep the steps bit for bit). Writes
// the T x d results into res: NA where not asked or after the chart
// stopped, Inf where no j up to INT_MAX - n_t signals.
void eventsToSignal(const ChartData& data, const int* wv, double* res)
{
    const int d = data.d;
    const R_xlen_t T = data.T;
    const bool grouped = data.grouped, varying = data.varying, again = data.restart;
    const int* xv = data.x;
    const double kk = data.k, hh = data.h;
    for (R_xlen_t j = 0; j < T * d; ++j) res[j] = NA_REAL;
    const size_t ws = CategoryCusum::workspaceSize(d);
    double* work = reinterpret_cast<double*>(R_alloc(ws, sizeof(double)));
    double* work2 = reinterpret_cast<double*>(R_alloc(ws, sizeof(double)));
    double* E = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    double* O = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));
    const double* pp = data.p0;

    CategoryCusum chart(d, pp, kk, work);
    CategoryCusum trial(d, pp, kk, work2);
    chart.restart();
    for (R_xlen_t t = 0; t < T; ++t) {
        int n = 0;
        for (int i = 0; i < d; ++i) {
            g[i] = grouped ? xv[t * d + i] : (xv[t] - 1 == i ? 1 : 0);
            n += g[i];
        }
        const double* pt = varying ? pp + t * d : pp;
        if (wv[t] == TRUE) {
            chart.save(E, O);
            const double y0 = chart.statistic();
            // Whether j more of category i at time t make the step signal.
            auto signals = [&](int i, int j) {
                trial.resume(E, O, y0);
                g[i] += j;
                const double m = static_cast<double>(n) + j;
                const double yt = varying ? trial.step(g, m, pt) : trial.step(g, m);
                g[i] -= j;
                return !(yt <= hh);
            };
            const int most = INT_MAX - n;
            for (int i = 0; i < d; ++i) {
                double found;
                if (signals(i, 0)) {
                    found = 0.0;
                } else {
                    int lo = 0, hi = 1;  // lo does not signal
                    bool hit = false;
                    for (;;) {
                        if (signals(i, hi)) { hit = true; break; }
                        lo = hi;
                        if (hi == most) break;
                        hi = hi > most / 2 ? most : 2 * hi;
                    }
                    if (hit) {
                        while (hi - lo > 1) {
                            const int mid = lo + (hi - lo) / 2;
                            if (signals(i, mid)) hi = mid; else lo = mid;
                        }
                        found = hi;
                    } else {
                        found = R_PosInf;
                    }
                }
                res[t + T * i] = found;
            }
        }
        const double yt = varying ? chart.step(g, static_cast<double>(n), pt)
                                  : chart.step(g, static_cast<double>(n));
        if (!(yt <= hh)) {
            if (!again) break;
            chart.restart();
        }
        if ((t + 1) % kInterruptEvery == 0) R_CheckUserInterrupt();
    }
}

}  // namespace dorvik
