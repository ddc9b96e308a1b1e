// The delay after a change that comes late, for delayProfile(): one set of
// in-control runs, each continued under p1 from every change point it
// survives. Run after run, on R's generator: first the run's in-control
// observations 1 .. max(tau) (fewer if it signals), then one stream of
// post-change observations that every change point's continuation reads
// from its start, drawn as the longest continuation so far needs more. So
// the continuations of one run from different change points share both the
// in-control path and the post-change draws: their differences are precise.
// All storage is R's (R_alloc, vectors): an error or interrupt loses
// nothing, and the generator state is stored on every way out.
#define R_NO_REMAP
#include <climits>
#include <cstring>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../simulation/draws.h"
#include "r_list.h"
#include "routines.h"

namespace {

struct DelayRuns {
    int d, nRep, nTau, size, maxRL;
    double h;
    const int* tau;                  // ascending, each in 0 .. maxRL - 1
    const dorvik::CategoryDraw* before;
    const dorvik::CategoryDraw* after;
    dorvik::CategoryCusum* chart;
    double* E;                       // the states at the change points:
    double* O;                       // d doubles each per change point,
    double* Y;                       // and the statistic
    int* stream;                     // post-change counts, d per time point
    int capacity;                    // time points the stream holds
    int* delay;                      // nRep x nTau, NA where not alive
    int* signal;                     // in-control signal time, NA if none
    int* capped;                     // nTau
    double draws;
    dorvik::RngSession rng;
};

// The next observation of `from` into g.
inline void drawInto(DelayRuns& r, const dorvik::CategoryDraw& from, int* g)
{
    if (r.size == 1) {
        from.draw(r.rng, g);
    } else {
        from.drawSize(r.rng, r.size, g);
    }
    r.draws += 1.0;
}

inline double stepWith(DelayRuns& r, const int* g)
{
    return r.size == 1 ? r.chart->step(g) : r.chart->step(g, static_cast<double>(r.size));
}

SEXP delayBody(void* data)
{
    DelayRuns& r = *static_cast<DelayRuns*>(data);
    const int d = r.d, nTau = r.nTau;
    const double h = r.h;
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));
    dorvik::CategoryCusum& chart = *r.chart;
    for (int i = 0; i < r.nRep; ++i) {
        int* delay = r.delay + i;    // column j at delay[j * nRep]
        for (int j = 0; j < nTau; ++j) delay[static_cast<R_xlen_t>(j) * r.nRep] = NA_INTEGER;
        // In control up to the last change point, keeping the state at
        // each one the run survives (no signal in observations 1 .. tau).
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
            drawInto(r, *r.before, g);
            const double y = stepWith(r, g);
            ++m;
            r.rng.tick();
            if (!(y <= h)) {
                r.signal[i] = m;
                break;
            }
        }
        // Every surviving change point continued under p1 on the run's
        // one post-change stream.
        int drawn = 0;
        for (int j = 0; j < alive; ++j) {
            chart.resume(r.E + static_cast<std::size_t>(j) * d,
                         r.O + static_cast<std::size_t>(j) * d, r.Y[j]);
            int t = r.tau[j], pos = 0;
            for (;;) {
                if (pos == drawn) {
                    if (drawn == r.capacity) {
                        const int more = r.capacity <= INT_MAX / 2 ? 2 * r.capacity : INT_MAX;
                        int* grown = reinterpret_cast<int*>(
                            R_alloc(static_cast<std::size_t>(more) * d, sizeof(int)));
                        std::memcpy(grown, r.stream,
                                    static_cast<std::size_t>(r.capacity) * d * sizeof(int));
                        r.stream = grown;
                        r.capacity = more;
                    }
                    drawInto(r, *r.after, r.stream + static_cast<std::size_t>(drawn) * d);
                    ++drawn;
                }
                const double y = stepWith(r, r.stream + static_cast<std::size_t>(pos) * d);
                ++pos;
                ++t;
                r.rng.tick();
                if (!(y <= h)) break;
                if (t >= r.maxRL) {
                    ++r.capped[j];
                    break;
                }
            }
            delay[static_cast<R_xlen_t>(j) * r.nRep] = t - r.tau[j];
        }
    }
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
    const dorvik::CategoryDraw before(REAL(p0), d), after(REAL(p1), d);
    const int capacity = 256;
    DelayRuns r{d, N, nTau, INTEGER(size)[0], cap, REAL(h)[0], INTEGER(tau),
                &before, &after, &chart,
                reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(nTau) * d, sizeof(double))),
                reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(nTau) * d, sizeof(double))),
                reinterpret_cast<double*>(R_alloc(nTau, sizeof(double))),
                reinterpret_cast<int*>(R_alloc(static_cast<std::size_t>(capacity) * d, sizeof(int))),
                capacity, INTEGER(delay), INTEGER(signal), INTEGER(capped), 0.0, {}};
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
