// Benchmark helper, never part of the package library: the floor of an exact
// getARL (tau = 0, p1 = p0), inline Mersenne-Twister uniforms and the chart
// step and nothing else. The generator is R's Mersenne-Twister written out
// here once more, on a local copy of the state taken from .Random.seed and
// stored back at the end; each observation's category comes from the
// thresholds of the package's own plan of rmultinom's arithmetic, its
// counts go to the chart, and a run ends at its signal or the cap. The run
// lengths and the final .Random.seed are getARL's, so that the two can be
// checked against each other. Built by bench/getarl.R with the chart's own
// source as a second object, as the package builds it (the step a call, not
// inlined here).
#define R_NO_REMAP
#include <cstdint>
#include <cstring>
#include <vector>
#include <R.h>
#include <Rinternals.h>

#include "../src/chart/category_cusum.h"
#include "../src/simulation/draws.cpp"

namespace {

// R's MT_genrand() refill of the 624 words.
void refill(std::uint32_t* mt)
{
    const std::uint32_t mag01[2] = {0x0U, 0x9908b0dfU};
    int kk;
    std::uint32_t y;
    for (kk = 0; kk < 624 - 397; ++kk) {
        y = (mt[kk] & 0x80000000U) | (mt[kk + 1] & 0x7fffffffU);
        mt[kk] = mt[kk + 397] ^ (y >> 1) ^ mag01[y & 1U];
    }
    for (; kk < 623; ++kk) {
        y = (mt[kk] & 0x80000000U) | (mt[kk + 1] & 0x7fffffffU);
        mt[kk] = mt[kk + (397 - 624)] ^ (y >> 1) ^ mag01[y & 1U];
    }
    y = (mt[623] & 0x80000000U) | (mt[0] & 0x7fffffffU);
    mt[623] = mt[396] ^ (y >> 1) ^ mag01[y & 1U];
}

// R's MT_genrand() and fixup() at position mti (a local of the caller, kept
// in a register across the loop).
inline double twister(std::uint32_t* mt, int& mti)
{
    if (mti >= 624) {
        refill(mt);
        mti = 0;
    }
    std::uint32_t y = mt[mti++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    if (y == 0) return 0.5 * 2.328306437080797e-10;  // R's fixup()
    return static_cast<double>(y) * 2.3283064365386963e-10;
}

}  // namespace

extern "C" void floorRuns(double* h_, double* k, double* p, int* nCat,
                          int* nRep, double* runLengths)
{
    const int d = *nCat;
    GetRNGstate();
    PutRNGstate();
    SEXP seeds = Rf_findVarInFrame(R_GlobalEnv, Rf_install(".Random.seed"));
    if (TYPEOF(seeds) != INTSXP || XLENGTH(seeds) != 626 || INTEGER(seeds)[0] % 100 != 3 ||
        INTEGER(seeds)[1] < 1 || INTEGER(seeds)[1] > 624) {
        Rf_error("the floor needs Mersenne-Twister");
    }
    std::vector<std::uint32_t> words(624);
    std::uint32_t* mt = words.data();
    int mti = INTEGER(seeds)[1];
    for (int j = 0; j < 624; ++j) mt[j] = static_cast<std::uint32_t>(INTEGER(seeds)[2 + j]);
    const double h = *h_;

    const dorvik::CategoryDraw draw(p, d);
    if (!draw.planned()) Rf_error("no plan for this vector");
    std::vector<dorvik::CategoryDraw::Test> tests(draw.testCount());
    for (int i = 0; i < draw.testCount(); ++i) tests[i] = draw.test(i);
    std::vector<double> pp(dorvik::CategoryDraw::planSize(d));
    int nTests = 0, last = d - 1;
    if (!draw.pack(pp.data(), &nTests, &last)) Rf_error("the plan skips a category");
    std::vector<double> work(dorvik::CategoryCusum::workspaceSize(d));
    std::vector<int> g(d);
    dorvik::CategoryCusum chart(d, p, *k, work.data());
    const dorvik::CategoryDraw::Test* t0 = tests.data();
    const dorvik::CategoryDraw::Test* tEnd = t0 + tests.size();
    for (int r = 0; r < *nRep; ++r) {
        chart.restart();
        int m = 0;
        for (;;) {
            int c = last;
            for (const dorvik::CategoryDraw::Test* t = t0; t != tEnd; ++t) {
                double u;
                bool hit;
                for (;;) {
                    u = twister(mt, mti);
                    if (u < t->q) { hit = t->hitBelow; break; }
                    if (u - t->q < t->f) { hit = !t->hitBelow; break; }
                }
                if (hit) { c = t->category; break; }
            }
            dorvik::CategoryDraw::oneHot(g.data(), d, c);
            const double y = chart.step(g.data());
            ++m;
            if (m >= 25001 || !(y <= h)) break;
        }
        runLengths[r] = m;
    }

    SEXP out = PROTECT(Rf_allocVector(INTSXP, 626));
    INTEGER(out)[0] = INTEGER(seeds)[0];
    INTEGER(out)[1] = mti;
    for (int j = 0; j < 624; ++j) INTEGER(out)[2 + j] = static_cast<int>(mt[j]);
    Rf_defineVar(Rf_install(".Random.seed"), out, R_GlobalEnv);
    UNPROTECT(1);
    GetRNGstate();
}
