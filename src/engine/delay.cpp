// The delay after a change that comes late, for delayProfile(): one set of
// in-control runs, each continued under p1 from every change point it
// survives. Run after run, on R's generator: first the run's in-control
// observations 1 .. max(tau) (fewer if it signals), then one stream of
// post-change observations that every change point's continuation reads
// from its start, drawn as the longest continuation so far needs more. So
// the continuations of one run from different change points share both the
// in-control path and the post-change draws: their differences are precise.
// Both parts are the shared simulated run (run.h): draw, chart step, limit
// and cap as in every other run of the package.
// All storage is R's (R_alloc, vectors): an error or interrupt loses
// nothing, and the generator state is stored on every way out.
#define R_NO_REMAP
#include <climits>
#include <cstring>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../simulation/draws.h"
#include "../simulation/run.h"
#include "r_list.h"
#include "routines.h"

namespace {

struct DelayRuns {
    int d, nRep, nTau, size, maxRL;
    double h;
    const int* tau;                  // ascending, each in 0 .. maxRL - 1
    const dorvik::FixedDraws* before;  // p0 before the last change point
    dorvik::SharedStream* stream;    // each run's post-change observations
    dorvik::CategoryCusum* chart;
    double* E;                       // the states at the change points:
    double* O;                       // d doubles each per change point,
    double* Y;                       // and the statistic
    int* delay;                      // nRep x nTau, NA where not alive
    int* signal;                     // in-control signal time, NA if none
    int* capped;                     // nTau
    double draws;
    dorvik::RngSession rng;
};

SEXP delayBody(void* data)
{
    DelayRuns& r = *static_cast<DelayRuns*>(data);
    const int d = r.d, nTau = r.nTau, size = r.size;
    const double h = r.h;
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));
    dorvik::CategoryCusum& chart = *r.chart;
    const dorvik::FixedDraws& before = *r.before;
    dorvik::SharedStream& stream = *r.stream;
    dorvik::RngSession& rng = r.rng;
    double y = 0.0;                  // the statistic after the last step
    const auto last = [&y](int, double v) { y = v; };
    for (int i = 0; i < r.nRep; ++i) {
        int* delay = r.delay + i;    // column j at delay[j * nRep]
        for (int j = 0; j < nTau; ++j) delay[static_cast<R_xlen_t>(j) * r.nRep] = NA_INTEGER;
        // In control up to the last change point, keeping the state at
        // each one the run survives (no signal in observations 1 .. tau):
        // each stretch a shared run capped at the next change point.
        chart.restart();
        int m = 0, alive = 0;
        r.signal[i] = NA_INTEGER;
        for (;;) {
            while (alive < nTau && r.tau[alive] == m) {
                chart.save(r.E + static_cast<std::size_t>(alive) * d,
                           r.O + static_cast<std::size_t>(alive) * d);
                r.Y[alive] = chart.statistic();
                ++alive;
            }
            if (alive == nTau) break;
            m = dorvik::continueRun(
                m, r.tau[alive], h, rng,
                [&](int t) { return before.observe(rng, chart, t, g); }, last);
            if (!(y <= h)) {
                r.signal[i] = m;
                break;
            }
        }
        r.draws += m;
        // Every surviving change point continued under p1 from its saved
        // state, on the run's one post-change stream, to a signal or maxRL.
        stream.restart();
        for (int j = 0; j < alive; ++j) {
            chart.resume(r.E + static_cast<std::size_t>(j) * d,
                         r.O + static_cast<std::size_t>(j) * d, r.Y[j]);
            const int from = r.tau[j];
            const int t = dorvik::continueRun(
                from, r.maxRL, h, rng,
                [&](int at) {
                    return dorvik::FixedDraws::stepOn(chart, stream.at(rng, at - from), size);
                },
                last);
            if (y <= h) ++r.capped[j];  // at maxRL without a signal
            delay[static_cast<R_xlen_t>(j) * r.nRep] = t - from;
        }
    }
    r.draws += stream.total();
    return R_NilValue;
}

void delayFinish(void* data, Rboolean /*jump*/)
{
    static_cast<DelayRuns*>(data)->rng.store();
}

}  // namespace

// p0, p1: d doubles; k, h: doubles; tau: ascending distinct integers in
// 0 .. maxRL - 1; nRep, size (observations per time point) and maxRL (the
// time points, counted from the run's start, after which a run ends
// unsignalled): integers. Returns list(delay, signal, capped, draws): delay
// the nRep x length(tau) integer matrix of T - tau for the runs alive after
// tau (T > tau), NA for the others; signal each run's in-control signal time
// (NA when it survives the last change point); capped per change point the
// continuations that reached maxRL without a signal; draws the time points
// drawn in all.
extern "C" SEXP dorvik_delay(SEXP p0, SEXP p1, SEXP k, SEXP h, SEXP tau,
                             SEXP nRep, SEXP size, SEXP maxRL)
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

    SEXP delay = PROTECT(Rf_allocMatrix(INTSXP, N, nTau));
    SEXP signal = PROTECT(Rf_allocVector(INTSXP, N));
    SEXP capped = PROTECT(Rf_allocVector(INTSXP, nTau));
    std::memset(INTEGER(capped), 0, static_cast<std::size_t>(nTau) * sizeof(int));

    double* work = reinterpret_cast<double*>(
        R_alloc(dorvik::CategoryCusum::workspaceSize(d), sizeof(double)));
    dorvik::CategoryCusum chart(d, REAL(p0), REAL(k)[0], work);
    const int n = INTEGER(size)[0];
    const dorvik::FixedDraws before(REAL(p0), REAL(p1), d, INTEGER(tau)[nTau - 1], n);
    dorvik::SharedStream stream(REAL(p1), d, n);
    DelayRuns r{d, N, nTau, n, cap, REAL(h)[0], INTEGER(tau), &before, &stream, &chart,
                reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(nTau) * d, sizeof(double))),
                reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(nTau) * d, sizeof(double))),
                reinterpret_cast<double*>(R_alloc(nTau, sizeof(double))),
                INTEGER(delay), INTEGER(signal), INTEGER(capped), 0.0, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(delayBody, &r, delayFinish, &r, cont);

    const char* names[] = {"delay", "signal", "capped", "draws"};
    SEXP out = PROTECT(dorvik::namedList(names, 4));
    SET_VECTOR_ELT(out, 0, delay);
    SET_VECTOR_ELT(out, 1, signal);
    SET_VECTOR_ELT(out, 2, capped);
    SET_VECTOR_ELT(out, 3, Rf_ScalarReal(r.draws));
    UNPROTECT(5);
    return out;
}
