// Continuing a run set to a level hMax on R's generator. The runs are taken
// in order; each one is continued until its statistic exceeds hMax or it
// reaches the run cap. The generator state is loaded once and stored on every
// way out; on an R error or interrupt the run being continued is saved as it
// stands, so the set stays consistent.
#define R_NO_REMAP
#include <cmath>
#include <limits>
#include <new>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../simulation/draws.h"
#include "run_set.h"
#include "run_set_continue.h"

namespace dorvik {

RunSet::RunSet(int nCat, int nRuns, const double* p0_, const double* p1_,
               double k_, int tau_, int size_, int maxRL_)
    : d(nCat), nRep(nRuns), tau(tau_), size(size_), maxRL(maxRL_), k(k_),
      p0(p0_, p0_ + nCat),
      p1(p1_, p1_ + nCat), E(static_cast<std::size_t>(nCat) * nRuns, 0.0),
      O(static_cast<std::size_t>(nCat) * nRuns, 0.0), y(nRuns, 0.0),
      top(nRuns, 0.0), m(nRuns, 0), capped(nRuns, 0), first(nRuns, -1),
      last(nRuns, -1)
{
}

double RunSet::observations() const
{
    double total = 0.0;
    for (int t : m) total += t;
    return total;
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Continuation {
    RunSet* rs;
    double hMax;
    int nRuns;        // the runs 0 .. nRuns - 1 are continued
    CategoryCusum* chart;
    int current;      // run being continued, or -1
    double before;    // observations of the set when the call began
    bool outOfMemory;
    RngSession rng;
};

void record(RunSet& rs, double level, int time, int run)
{
    const int at = static_cast<int>(rs.level.size());
    rs.level.push_back(level);
    rs.time.push_back(time);
    rs.run.push_back(run);
    rs.next.push_back(-1);
    if (rs.last[run] >= 0) {
        rs.next[rs.last[run]] = at;
    } else {
        rs.first[run] = at;
    }
    rs.last[run] = at;
}

SEXP continueRuns(void* data)
{
    Continuation* c = static_cast<Continuation*>(data);
    RunSet& rs = *c->rs;
    const int d = rs.d, tau = rs.tau, n = rs.size, cap = rs.maxRL;
    const double hMax = c->hMax;
    CategoryCusum& chart = *c->chart;
    const CategoryDraw before(rs.p0.data(), d), after(rs.p1.data(), d);
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));

    try {
        for (int i = 0; i < c->nRuns; ++i) {
            if (rs.capped[i] || rs.top[i] > hMax) continue;
            const std::size_t at = static_cast<std::size_t>(i) * d;
            chart.resume(&rs.E[at], &rs.O[at], rs.y[i]);
            c->current = i;
            // The run's time and running maximum live in registers; they
            // are stored after every observation (stores only), so that
            // the set is consistent wherever an R error or interrupt jumps.
            int m = rs.m[i];
            double top = rs.top[i];
            const bool grouped = n != 1;
            for (;;) {
                const CategoryDraw& from = m < tau ? before : after;
                double y;
                if (!grouped) {
                    from.draw(c->rng, g);
                    y = chart.step(g);
                } else {
                    from.drawSize(c->rng, n, g);
                    y = chart.step(g, static_cast<double>(n));
                }
                ++m;
                if (!(y <= top)) {  // a new record; NaN signals at every h
                    top = std::isnan(y) ? kInf : y;
                    record(rs, top, m, i);
                }
                if (m >= cap) {
                    rs.capped[i] = 1;
                    if (top < kInf) {
                        top = kInf;
                        record(rs, kInf, cap, i);
                    }
                }
                rs.m[i] = m;
                rs.top[i] = top;
                c->rng.tick();
                if (top > hMax) break;
            }
            chart.save(&rs.E[at], &rs.O[at]);
            rs.y[i] = chart.statistic();
            c->current = -1;
        }
    } catch (const std::bad_alloc&) {
        c->outOfMemory = true;
    }
    return R_NilValue;
}

// On every way out: the run being continued is saved as it stands and the
// generator state is stored.
void finish(void* data, Rboolean /*jump*/)
{
    Continuation* c = static_cast<Continuation*>(data);
    if (c->current >= 0) {
        RunSet& rs = *c->rs;
        const std::size_t at = static_cast<std::size_t>(c->current) * rs.d;
        c->chart->save(&rs.E[at], &rs.O[at]);
        rs.y[c->current] = c->chart->statistic();
        c->current = -1;
    }
    c->rng.store();
}

}  // namespace

double continueRunSet(RunSet& rs, double hMax, int nRuns)
{
    if (nRuns < 0 || nRuns > rs.nRep) nRuns = rs.nRep;
    double* work = reinterpret_cast<double*>(
        R_alloc(CategoryCusum::workspaceSize(rs.d), sizeof(double)));
    CategoryCusum chart(rs.d, rs.p0.data(), rs.k, work);
    Continuation c{&rs, hMax, nRuns, &chart, -1, rs.observations(), false, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(continueRuns, &c, finish, &c, cont);
    UNPROTECT(1);
    if (c.outOfMemory) Rf_error("out of memory while keeping the runs' records");
    return rs.observations() - c.before;
}

}  // namespace dorvik
