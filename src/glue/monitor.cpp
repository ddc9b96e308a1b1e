// The chart applied to data: one step per time point, on the chart of the
// simulation (its grouped step; with one observation per time point it is
// the simulation's step bit for bit). All storage is R's, so an interrupt
// loses nothing; no random numbers are used.
#define R_NO_REMAP
#include <climits>
#include <cmath>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "r_list.h"
#include "routines.h"

namespace {

constexpr R_xlen_t kInterruptEvery = R_xlen_t(1) << 20;

}  // namespace

// x: integer labels 1..d (one observation per time point), or an integer
// d x T matrix of counts (column t the sample at time t, at least one
// observation). p0: d doubles, or a d x T double matrix whose column t is
// the in-control probabilities of time point t (the risk-adjusted chart);
// k, h: doubles; restart: logical, whether the
// chart restarts from rest after a signal (else it stops there). start:
// NULL (from rest) or list(E, O, y), the state a chart ended in, to
// continue it from there.
// Returns list(statistic, distance, contributions (T x d), signals, state,
// observed, expected, top), the first three NA after the time point where
// the chart stopped; state is list(E, O, y) after the last step taken.
// observed and expected (d x number of signals) hold the chart's two
// accumulators at each signal as the distance there saw them: the shrunk
// sums since the last reset plus that time point's sample. top is the first
// time point of the largest statistic, with its accumulators in the one
// column of observed and expected when there is no signal. all: logical,
// whether distance and contributions hold every time point (else they are
// empty); kept (d x the columns of observed) and keptDistance hold the
// contributions and the distance at the same points either way. gap: a
// double; near is the first time point whose statistic is within gap of h
// (0 if none), found in the same pass.
extern "C" SEXP dorvik_monitor(SEXP x, SEXP p0, SEXP k, SEXP h, SEXP restart,
                               SEXP start, SEXP all, SEXP gap)
{
    SEXP p0Dim = Rf_getAttrib(p0, R_DimSymbol);
    const bool varying = !Rf_isNull(p0Dim);
    if (varying && XLENGTH(p0Dim) != 2)
        Rf_error("a matrix 'p0' must have two dimensions");
    const R_xlen_t d0 = varying ? INTEGER(p0Dim)[0] : XLENGTH(p0);
    if (TYPEOF(p0) != REALSXP || d0 < 1 || d0 > 1 << 20)
        Rf_error("'p0' must be a non-empty double vector or matrix");
    if (TYPEOF(k) != REALSXP || XLENGTH(k) != 1 || TYPEOF(h) != REALSXP ||
        XLENGTH(h) != 1 || TYPEOF(restart) != LGLSXP || XLENGTH(restart) != 1)
        Rf_error("'k' and 'h' must be doubles, 'restart' a logical");
    if (TYPEOF(all) != LGLSXP || XLENGTH(all) != 1)
        Rf_error("'all' must be a logical");
    const bool keepAll = LOGICAL(all)[0] == TRUE;
    if (TYPEOF(gap) != REALSXP || XLENGTH(gap) != 1)
        Rf_error("'gap' must be a double");
    const double nearGap = REAL(gap)[0];
    R_xlen_t nearAt = 0;
    if (TYPEOF(x) != INTSXP) Rf_error("'x' must be an integer vector or matrix");
    const int d = static_cast<int>(d0);
    const bool resume = !Rf_isNull(start);
    if (resume) {
        if (TYPEOF(start) != VECSXP || XLENGTH(start) != 3 ||
            TYPEOF(VECTOR_ELT(start, 0)) != REALSXP || XLENGTH(VECTOR_ELT(start, 0)) != d ||
            TYPEOF(VECTOR_ELT(start, 1)) != REALSXP || XLENGTH(VECTOR_ELT(start, 1)) != d ||
            TYPEOF(VECTOR_ELT(start, 2)) != REALSXP || XLENGTH(VECTOR_ELT(start, 2)) != 1)
            Rf_error("'start' must be list(E, O, y): d, d and 1 doubles");
    }
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    const bool grouped = !Rf_isNull(dim);
    R_xlen_t T = XLENGTH(x);
    if (grouped) {
        if (XLENGTH(dim) != 2 || INTEGER(dim)[0] != d)
            Rf_error("a count matrix 'x' must have one row per category");
        T = INTEGER(dim)[1];
    }
    if (T > INT_MAX) Rf_error("'x' has more than %d time points", INT_MAX);
    if (varying && INTEGER(p0Dim)[1] != T)
        Rf_error("a matrix 'p0' must have one column per time point of 'x'");
    const int* xv = INTEGER(x);
    // Refuse what would make a step undefined before any output is made.
    for (R_xlen_t t = 0; t < T; ++t) {
        if (grouped) {
            double n = 0.0;
            for (int i = 0; i < d; ++i) {
                const int c = xv[t * d + i];
                if (c == NA_INTEGER || c < 0) Rf_error("'x' has a bad count at time %lld", (long long)(t + 1));
                n += c;
            }
            if (n <= 0.0) Rf_error("'x' has no observation at time %lld", (long long)(t + 1));
        } else if (xv[t] == NA_INTEGER || xv[t] < 1 || xv[t] > d) {
            Rf_error("'x' has a label outside 1..%d at time %lld", d, (long long)(t + 1));
        }
    }

    const double kk = REAL(k)[0], hh = REAL(h)[0];
    const bool again = LOGICAL(restart)[0] == TRUE;
    SEXP stat = PROTECT(Rf_allocVector(REALSXP, T));
    // Every time point's distance and contributions only when asked for.
    const R_xlen_t rows = keepAll ? T : 0;
    SEXP dist = PROTECT(Rf_allocVector(REALSXP, rows));
    SEXP contrib = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(rows), d));
    double* y = REAL(stat);
    double* q = REAL(dist);
    double* c = REAL(contrib);
    double* work = reinterpret_cast<double*>(
        R_alloc(dorvik::CategoryCusum::workspaceSize(d), sizeof(double)));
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
    const double* pp = REAL(p0);
    double best = -1.0;
    int top = 0;

    dorvik::CategoryCusum chart(d, REAL(p0), kk, work);
    if (resume) {
        chart.resume(REAL(VECTOR_ELT(start, 0)), REAL(VECTOR_ELT(start, 1)),
                     REAL(VECTOR_ELT(start, 2))[0]);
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

    SEXP sig = PROTECT(Rf_allocVector(INTSXP, nSignals));
    for (R_xlen_t s = 0; s < nSignals; ++s) INTEGER(sig)[s] = at[s];
    const char* stateNames[] = {"E", "O", "y"};
    SEXP state = PROTECT(dorvik::namedList(stateNames, 3));
    SEXP E = Rf_allocVector(REALSXP, d); SET_VECTOR_ELT(state, 0, E);
    SEXP O = Rf_allocVector(REALSXP, d); SET_VECTOR_ELT(state, 1, O);
    chart.save(REAL(E), REAL(O));
    SET_VECTOR_ELT(state, 2, Rf_ScalarReal(chart.statistic()));
    // Without a signal the accumulators at the largest statistic instead.
    const R_xlen_t cols = nSignals > 0 ? nSignals : (top > 0 ? 1 : 0);
    const double* from = nSignals > 0 ? keptSums : topSums;
    SEXP obs = PROTECT(Rf_allocMatrix(REALSXP, d, static_cast<int>(cols)));
    SEXP expd = PROTECT(Rf_allocMatrix(REALSXP, d, static_cast<int>(cols)));
    for (R_xlen_t j = 0; j < cols; ++j) {
        for (int i = 0; i < d; ++i) {
            REAL(obs)[j * d + i] = from[2 * d * j + i];
            REAL(expd)[j * d + i] = from[2 * d * j + d + i];
        }
    }
    const double* fromTerms = nSignals > 0 ? keptTerms : topTerms;
    SEXP keptC = PROTECT(Rf_allocMatrix(REALSXP, d, static_cast<int>(cols)));
    for (R_xlen_t j = 0; j < cols * d; ++j) REAL(keptC)[j] = fromTerms[j];
    SEXP keptQ = PROTECT(Rf_allocVector(REALSXP, cols));
    for (R_xlen_t j = 0; j < cols; ++j) REAL(keptQ)[j] = nSignals > 0 ? keptDist[j] : topDist;
    const char* names[] = {"statistic", "distance", "contributions", "signals",
                           "state", "observed", "expected", "top", "kept",
                           "keptDistance", "near"};
    SEXP out = PROTECT(dorvik::namedList(names, 11));
    SET_VECTOR_ELT(out, 0, stat);
    SET_VECTOR_ELT(out, 1, dist);
    SET_VECTOR_ELT(out, 2, contrib);
    SET_VECTOR_ELT(out, 3, sig);
    SET_VECTOR_ELT(out, 4, state);
    SET_VECTOR_ELT(out, 5, obs);
    SET_VECTOR_ELT(out, 6, expd);
    SET_VECTOR_ELT(out, 7, Rf_ScalarInteger(top));
    SET_VECTOR_ELT(out, 8, keptC);
    SET_VECTOR_ELT(out, 9, keptQ);
    SET_VECTOR_ELT(out, 10, Rf_ScalarInteger(static_cast<int>(nearAt)));
    UNPROTECT(10);
    return out;
}

// Events to a signal: the chart run as dorvik_monitor runs it (same
// arguments, from rest), and at each time point t where want[t] is TRUE,
// per category i the least number j >= 0 of further observations of i that,
// added to the sample of time t (then n_t + j observations, expected
// (n_t + j) p_t), make the step at t signal, from the state the chart was
// in before t. A step's distance is convex in j (a sum of squares over
// positive linear terms), so once j signals every larger j does: j is found
// by doubling and bisection, each try a step of a second chart resumed from
// the saved state (resume() and save() keep the steps bit for bit). Returns
// a T x d double matrix: NA where not asked or after the chart stopped, Inf
// where no j up to INT_MAX - n_t signals.
extern "C" SEXP dorvik_events_to_signal(SEXP x, SEXP p0, SEXP k, SEXP h,
                                        SEXP restart, SEXP want)
{
    SEXP p0Dim = Rf_getAttrib(p0, R_DimSymbol);
    const bool varying = !Rf_isNull(p0Dim);
    if (varying && XLENGTH(p0Dim) != 2)
        Rf_error("a matrix 'p0' must have two dimensions");
    const R_xlen_t d0 = varying ? INTEGER(p0Dim)[0] : XLENGTH(p0);
    if (TYPEOF(p0) != REALSXP || d0 < 1 || d0 > 1 << 20)
        Rf_error("'p0' must be a non-empty double vector or matrix");
    if (TYPEOF(k) != REALSXP || XLENGTH(k) != 1 || TYPEOF(h) != REALSXP ||
        XLENGTH(h) != 1 || TYPEOF(restart) != LGLSXP || XLENGTH(restart) != 1)
        Rf_error("'k' and 'h' must be doubles, 'restart' a logical");
    if (TYPEOF(x) != INTSXP) Rf_error("'x' must be an integer vector or matrix");
    const int d = static_cast<int>(d0);
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    const bool grouped = !Rf_isNull(dim);
    R_xlen_t T = XLENGTH(x);
    if (grouped) {
        if (XLENGTH(dim) != 2 || INTEGER(dim)[0] != d)
            Rf_error("a count matrix 'x' must have one row per category");
        T = INTEGER(dim)[1];
    }
    if (T > INT_MAX) Rf_error("'x' has more than %d time points", INT_MAX);
    if (varying && INTEGER(p0Dim)[1] != T)
        Rf_error("a matrix 'p0' must have one column per time point of 'x'");
    if (TYPEOF(want) != LGLSXP || XLENGTH(want) != T)
        Rf_error("'want' must be a logical vector with one entry per time point");
    const int* xv = INTEGER(x);
    const int* wv = LOGICAL(want);
    for (R_xlen_t t = 0; t < T; ++t) {
        if (grouped) {
            double n = 0.0;
            for (int i = 0; i < d; ++i) {
                const int c = xv[t * d + i];
                if (c == NA_INTEGER || c < 0) Rf_error("'x' has a bad count at time %lld", (long long)(t + 1));
                n += c;
            }
            if (n <= 0.0 || n >= INT_MAX) Rf_error("'x' has a bad sample size at time %lld", (long long)(t + 1));
        } else if (xv[t] == NA_INTEGER || xv[t] < 1 || xv[t] > d) {
            Rf_error("'x' has a label outside 1..%d at time %lld", d, (long long)(t + 1));
        }
    }

    const double kk = REAL(k)[0], hh = REAL(h)[0];
    const bool again = LOGICAL(restart)[0] == TRUE;
    SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(T), d));
    double* res = REAL(out);
    for (R_xlen_t j = 0; j < T * d; ++j) res[j] = NA_REAL;
    const size_t ws = dorvik::CategoryCusum::workspaceSize(d);
    double* work = reinterpret_cast<double*>(R_alloc(ws, sizeof(double)));
    double* work2 = reinterpret_cast<double*>(R_alloc(ws, sizeof(double)));
    double* E = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    double* O = reinterpret_cast<double*>(R_alloc(d, sizeof(double)));
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));
    const double* pp = REAL(p0);

    dorvik::CategoryCusum chart(d, pp, kk, work);
    dorvik::CategoryCusum trial(d, pp, kk, work2);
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
    UNPROTECT(1);
    return out;
}
