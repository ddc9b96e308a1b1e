// getARL: Monte Carlo estimate of the category CUSUM chart's average run
// length, its standard error and every run length, on R's generator.
//
// The generator state is loaded before the first draw and stored after the
// last, on every way out: normal end, give-up, and an R error or interrupt
// unwinding through us (via R_UnwindProtect). All working storage comes from
// R_alloc, which R reclaims however the call ends, and no object here has a
// destructor for a longjmp to skip.
#define R_NO_REMAP
#include <climits>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../entry_points.h"
#include "draws.h"
#include "run.h"

namespace {

constexpr int kDiscardLimit = 500000;     // discards beyond which the call may give up
constexpr int kStorageThreshold = 20;     // give-up only while j < this

struct Simulation {
    double h, k;
    double* p0;
    double* p1;
    int N, d, tau;
    double* ARL;
    double* SE;
    double* runLengths;
    dorvik::RngSession rng;
};

// m - tau as a wrapping 32-bit difference, without signed overflow.
inline double runLength(int m, int tau)
{
    return static_cast<double>(static_cast<int>(
        static_cast<unsigned int>(m) - static_cast<unsigned int>(tau)));
}

// The entry point's contract around the shared run (run.h): runs until N
// are accepted, the discards and the give-up, the outputs.
SEXP simulate(void* data)
{
    Simulation* s = static_cast<Simulation*>(data);
    const double h = s->h;
    const int N = s->N, d = s->d, tau = s->tau;

    double* work = reinterpret_cast<double*>(
        R_alloc(dorvik::CategoryCusum::workspaceSize(d), sizeof(double)));
    int* g = reinterpret_cast<int*>(R_alloc(d > 0 ? d : 0, sizeof(int)));
    dorvik::CategoryCusum chart(d, s->p0, s->k, work);
    const dorvik::FixedDraws draws(s->p0, s->p1, d, tau, 1);
    dorvik::RngSession& rng = s->rng;

    dorvik::RunLengthSums sums;
    int discarded = 0;
    int j = 1;

    while (j <= N) {
        chart.restart();
        int m = 0;
        if (0 <= h) {  // fails for a negative h and for NaN
            m = draws.continueRun(0, dorvik::kDefaultRunCap, h, rng, chart, g);
        }
        if (m < tau) {
            if (discarded < INT_MAX) ++discarded;
        } else {
            const double x = runLength(m, tau);
            s->runLengths[j - 1] = x;
            sums.addLength(x);
            ++j;
        }
        if (j < kStorageThreshold && discarded > kDiscardLimit) {
            *s->ARL = 0.0;  // give-up: SE and the unused run lengths stay as they were
            return R_NilValue;
        }
    }

    const double arl = dorvik::RunLengthSums::arlOf(sums.sum, N);
    *s->ARL = arl;
    *s->SE = dorvik::RunLengthSums::seOf(sums.sumsq, arl, N);
    return R_NilValue;
}

// Runs after simulate on every way out, normal or unwinding: stores the
// generator state if it is loaded, so R sees the state after the last draw.
void storeState(void* data, Rboolean /*jump*/)
{
    static_cast<Simulation*>(data)->rng.store();
}

}  // namespace

extern "C" void getARL(double* h, double* k, double* p0, double* p1, int* nRep,
                       double* ARL, int* nCat, int* tau, double* SE,
                       double* runLengths)
{
    Simulation s{*h, *k, p0, p1, *nRep, *nCat, *tau, ARL, SE, runLengths, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(simulate, &s, storeState, &s, cont);
    UNPROTECT(1);
}
