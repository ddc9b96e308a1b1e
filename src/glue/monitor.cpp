// The engine's .Call routines of the chart applied to data (core/monitor.h):
// for catCusum() and eventsToSignal().
#define R_NO_REMAP
#include <climits>
#include <R.h>
#include <Rinternals.h>

#include "../core/monitor.h"
#include "r_list.h"
#include "routines.h"

namespace {

using dorvik::ChartData;

// The data a chart runs on and its parameters, as dorvik_monitor and
// dorvik_events_to_signal take them (x, p0, k, h and restart: see
// dorvik_monitor). Reads and checks them, refusing what would make a step undefined before
// any output is made; intSizes: a sample's size must also stay below
// INT_MAX (the caller counts it in an int).
ChartData chartData(SEXP x, SEXP p0, SEXP k, SEXP h, SEXP restart, bool intSizes)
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
    const int* xv = INTEGER(x);
    for (R_xlen_t t = 0; t < T; ++t) {
        if (grouped) {
            double n = 0.0;
            for (int i = 0; i < d; ++i) {
                const int c = xv[t * d + i];
                if (c == NA_INTEGER || c < 0) Rf_error("'x' has a bad count at time %lld", (long long)(t + 1));
                n += c;
            }
            if (n <= 0.0) Rf_error("'x' has no observation at time %lld", (long long)(t + 1));
            if (intSizes && n >= INT_MAX)
                Rf_error("'x' has a bad sample size at time %lld", (long long)(t + 1));
        } else if (xv[t] == NA_INTEGER || xv[t] < 1 || xv[t] > d) {
            Rf_error("'x' has a label outside 1..%d at time %lld", d, (long long)(t + 1));
        }
    }
    return ChartData{d,         T, grouped, varying, xv, REAL(p0), REAL(k)[0], REAL(h)[0],
                     LOGICAL(restart)[0] == TRUE};
}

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
SEXP dorvik_monitor(SEXP x, SEXP p0, SEXP k, SEXP h, SEXP restart,
                    SEXP start, SEXP all, SEXP gap)
{
    const ChartData data = chartData(x, p0, k, h, restart, false);
    const int d = data.d;
    const R_xlen_t T = data.T;
    if (TYPEOF(all) != LGLSXP || XLENGTH(all) != 1)
        Rf_error("'all' must be a logical");
    const bool keepAll = LOGICAL(all)[0] == TRUE;
    if (TYPEOF(gap) != REALSXP || XLENGTH(gap) != 1)
        Rf_error("'gap' must be a double");
    const double nearGap = REAL(gap)[0];
    const bool resume = !Rf_isNull(start);
    if (resume) {
        if (TYPEOF(start) != VECSXP || XLENGTH(start) != 3 ||
            TYPEOF(VECTOR_ELT(start, 0)) != REALSXP || XLENGTH(VECTOR_ELT(start, 0)) != d ||
            TYPEOF(VECTOR_ELT(start, 1)) != REALSXP || XLENGTH(VECTOR_ELT(start, 1)) != d ||
            TYPEOF(VECTOR_ELT(start, 2)) != REALSXP || XLENGTH(VECTOR_ELT(start, 2)) != 1)
            Rf_error("'start' must be list(E, O, y): d, d and 1 doubles");
    }

    SEXP stat = PROTECT(Rf_allocVector(REALSXP, T));
    // Every time point's distance and contributions only when asked for.
    const R_xlen_t rows = keepAll ? T : 0;
    SEXP dist = PROTECT(Rf_allocVector(REALSXP, rows));
    SEXP contrib = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(rows), d));
    double* y = REAL(stat);
    double* q = REAL(dist);
    double* c = REAL(contrib);
    const dorvik::MonitorRun run{
        resume ? REAL(VECTOR_ELT(start, 0)) : nullptr, resume ? REAL(VECTOR_ELT(start, 1)) : nullptr,
        resume ? REAL(VECTOR_ELT(start, 2))[0] : 0.0, keepAll, nearGap, y, q, c};
    const dorvik::MonitorKept kept = dorvik::monitor(data, run);
    const R_xlen_t nSignals = kept.nSignals;

    SEXP sig = PROTECT(Rf_allocVector(INTSXP, nSignals));
    for (R_xlen_t s = 0; s < nSignals; ++s) INTEGER(sig)[s] = kept.at[s];
    const char* stateNames[] = {"E", "O", "y"};
    SEXP state = PROTECT(dorvik::namedList(stateNames, 3));
    SEXP E = Rf_allocVector(REALSXP, d); SET_VECTOR_ELT(state, 0, E);
    SEXP O = Rf_allocVector(REALSXP, d); SET_VECTOR_ELT(state, 1, O);
    for (int i = 0; i < d; ++i) {
        REAL(E)[i] = kept.E[i];
        REAL(O)[i] = kept.O[i];
    }
    SET_VECTOR_ELT(state, 2, Rf_ScalarReal(kept.y));
    // Without a signal the accumulators at the largest statistic instead.
    const R_xlen_t cols = nSignals > 0 ? nSignals : (kept.top > 0 ? 1 : 0);
    const double* from = nSignals > 0 ? kept.sums : kept.topSums;
    SEXP obs = PROTECT(Rf_allocMatrix(REALSXP, d, static_cast<int>(cols)));
    SEXP expd = PROTECT(Rf_allocMatrix(REALSXP, d, static_cast<int>(cols)));
    for (R_xlen_t j = 0; j < cols; ++j) {
        for (int i = 0; i < d; ++i) {
            REAL(obs)[j * d + i] = from[2 * d * j + i];
            REAL(expd)[j * d + i] = from[2 * d * j + d + i];
        }
    }
    const double* fromTerms = nSignals > 0 ? kept.terms : kept.topTerms;
    SEXP keptC = PROTECT(Rf_allocMatrix(REALSXP, d, static_cast<int>(cols)));
    for (R_xlen_t j = 0; j < cols * d; ++j) REAL(keptC)[j] = fromTerms[j];
    SEXP keptQ = PROTECT(Rf_allocVector(REALSXP, cols));
    for (R_xlen_t j = 0; j < cols; ++j) REAL(keptQ)[j] = nSignals > 0 ? kept.distance[j] : kept.topDistance;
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
    SET_VECTOR_ELT(out, 7, Rf_ScalarInteger(kept.top));
    SET_VECTOR_ELT(out, 8, keptC);
    SET_VECTOR_ELT(out, 9, keptQ);
    SET_VECTOR_ELT(out, 10, Rf_ScalarInteger(static_cast<int>(kept.near)));
    UNPROTECT(10);
    return out;
}

// Events to a signal (core/monitor.h): the chart run as dorvik_monitor runs
// it (same arguments, from rest), and at each time point t where want[t] is
// TRUE, per category i the least number j >= 0 of further observations of
// i that, added to the sample of time t, make the step at t signal, from
// the state the chart was in before t. Returns a T x d double matrix: NA
// where not asked or after the chart stopped, Inf where no j up to
// INT_MAX - n_t signals.
SEXP dorvik_events_to_signal(SEXP x, SEXP p0, SEXP k, SEXP h,
                             SEXP restart, SEXP want)
{
    const ChartData data = chartData(x, p0, k, h, restart, true);
    const int d = data.d;
    const R_xlen_t T = data.T;
    if (TYPEOF(want) != LGLSXP || XLENGTH(want) != T)
        Rf_error("'want' must be a logical vector with one entry per time point");
    const int* wv = LOGICAL(want);

    SEXP out = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(T), d));
    dorvik::eventsToSignal(data, wv, REAL(out));
    UNPROTECT(1);
    return out;
}
