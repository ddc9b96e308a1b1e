// Continuing a run set to a level hMax on R's generator. The runs are taken
// in order; each one is continued until its statistic exceeds hMax or it
// reaches the run cap. The generator state is loaded once and stored on every
// way out; on an R error or interrupt the run being continued is saved as it
// stands, so the set stays consistent.
#define R_NO_REMAP
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../simulation/draws.h"
#include "../simulation/run.h"
#include "caught.h"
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

void RunSet::reserveRecords()
{
    const std::size_t n = level.size();
    if (n > static_cast<std::size_t>(kMaxRecords) - kRecordsPerObservation)
        throw std::length_error("a run set holds at most 2^31 - 1 records");
    const std::size_t want = n + kRecordsPerObservation;
    if (level.capacity() >= want && time.capacity() >= want && run.capacity() >= want &&
        next.capacity() >= want)
        return;
    // Doubled (at most to the limit), each column in turn: a column that
    // cannot grow is left as it was, and so are the lengths of all four.
    const std::size_t grown = std::min<std::size_t>(std::max<std::size_t>(2 * n, 64), kMaxRecords);
    level.reserve(grown);
    time.reserve(grown);
    run.reserve(grown);
    next.reserve(grown);
}

void RunSet::addRecord(double lv, int t, int r) noexcept
{
    const int at = static_cast<int>(level.size());
    level.push_back(lv);
    time.push_back(t);
    run.push_back(r);
    next.push_back(-1);
    if (last[r] >= 0) {
        next[last[r]] = at;
    } else {
        first[r] = at;
    }
    last[r] = at;
}

void RunSet::setMix(const MixInput& in)
{
    const std::size_t n = static_cast<std::size_t>(in.M) * d;
    nProfiles = in.M;
    nextProfile.assign(static_cast<std::size_t>(nRep) * kProfilesAhead, -1);
    P0.assign(in.P0, in.P0 + n);
    P1.assign(in.P1, in.P1 + n);
    if (in.aliasProb) {
        aliasProb.assign(in.aliasProb, in.aliasProb + in.M);
        alias.assign(in.alias, in.alias + in.M);
    }
}

void RunSet::makePlans()
{
    mix.M = nProfiles;
    mix.d = d;
    mix.aliasProb = aliasProb.empty() ? nullptr : aliasProb.data();
    mix.alias = alias.data();
    storage.clear();
    const MixTable::Alloc alloc = [](void* set, std::size_t bytes) -> void* {
        auto& blocks = static_cast<RunSet*>(set)->storage;
        std::unique_ptr<double[]> block(new double[(bytes + sizeof(double) - 1) / sizeof(double)]);
        blocks.push_back(std::move(block));
        return blocks.back().get();
    };
    const CategoryDraw::PlanRegime how = CategoryDraw::PlanRegime::now();
    if (size != 1) {
        mix.buildSamples(P0.data(), P1.data(), how, alloc, this);
    } else {
        mix.build(P0.data(), P1.data(), how, alloc, this);
    }
}

void RunSet::setSchedule(int T, const double* S0_, const int* sizes)
{
    // All or nothing: until every row's plan is made the set has no
    // schedule, and a failure (an exception) leaves it without one.
    const std::size_t per = CategoryDraw::planSize(d);
    const CategoryDraw::PlanRegime how = CategoryDraw::PlanRegime::now();
    try {
        S0.assign(S0_, S0_ + static_cast<std::size_t>(T) * d);
        periodSize.assign(sizes, sizes + T);
        periodTests.assign(per * static_cast<std::size_t>(T), CategoryDraw::Test{});
        periodDraws.clear();
        periodDraws.reserve(static_cast<std::size_t>(T));
        for (int t = 0; t < T; ++t) {
            const std::size_t at = static_cast<std::size_t>(t);
            periodDraws.emplace_back(S0.data() + at * d, d, how, periodTests.data() + per * at);
        }
    } catch (...) {
        S0.clear();
        periodSize.clear();
        periodTests.clear();
        periodDraws.clear();
        throw;
    }
    nPeriods = T;
    if (maxRL > T + 1) maxRL = T + 1;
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
    Caught caught;    // an exception that ended the continuation
    RngSession rng;
};

// Continues the runs of the set; observe(i, m, chart) takes run i's
// observation at time m (0-based) and returns the chart's statistic after it.
template <class Observe>
void continueEach(Continuation* c, Observe observe)
{
    RunSet& rs = *c->rs;
    const int d = rs.d, cap = rs.maxRL;
    const double hMax = c->hMax;
    CategoryCusum& chart = *c->chart;
    for (int i = 0; i < c->nRuns; ++i) {
        if (rs.capped[i] || rs.top[i] > hMax) continue;
        const std::size_t at = static_cast<std::size_t>(i) * d;
        chart.resume(&rs.E[at], &rs.O[at], rs.y[i]);
        c->current = i;
        // The shared run, from the run's time to its first statistic above
        // hMax (or not a number) or the cap. Its time and running maximum
        // live in registers and are stored after every observation (stores
        // only), so that the set is consistent wherever an R error or
        // interrupt jumps.
        // Records are added in room made before the observation (at most
        // two: a new one and the cap's), and room for the next
        // observation's is made once the run is stored, so that a failure
        // to make it leaves the run as its last observation left it.
        double top = rs.top[i];
        continueRun(rs.m[i], cap, hMax, c->rng,
                    [&](int m) { return observe(i, m, chart); },
                    [&](int m, double y) {
                        bool recorded = false;
                        if (!(y <= top)) {  // a new record; NaN signals at every h
                            top = std::isnan(y) ? kInf : y;
                            rs.addRecord(top, m, i);
                            recorded = true;
                        }
                        if (m >= cap) {
                            rs.capped[i] = 1;
                            if (top < kInf) {
                                top = kInf;
                                rs.addRecord(kInf, cap, i);
                                recorded = true;
                            }
                        }
                        rs.m[i] = m;
                        rs.top[i] = top;
                        if (recorded) rs.reserveRecords();
                    });
        chart.save(&rs.E[at], &rs.O[at]);
        rs.y[i] = chart.statistic();
        c->current = -1;
    }
}

SEXP continueRuns(void* data)
{
    Continuation* c = static_cast<Continuation*>(data);
    RunSet& rs = *c->rs;
    const int d = rs.d, tau = rs.tau, n = rs.size;
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));

    // No exception crosses R's frames: one ends the continuation here, the
    // run being continued saved by finish(), and is raised as an R error
    // once R_UnwindProtect has returned.
    catching(&c->caught, [&] {
        rs.reserveRecords();
        if (rs.nProfiles > 0) {
            // A case mix (mix_table.h): the profile by one uniform (equal
            // weights) or two (the alias table), none for a single profile
            // (the fixed-p0 design's draws, bit for bit), then the category
            // from its plan. A run draws its profiles kProfilesAhead
            // observations ahead (at its start the first ones, then after
            // each observation's category the one of the observation
            // kProfilesAhead later) and keeps them with its state, so that
            // their records are fetched from memory while it steps: with
            // 10^5 profiles the records (8 MB for d = 5) are not all in the
            // cache.
            const MixTable mix = rs.mix;
            int* next = rs.nextProfile.data();
            RngSession& rng = c->rng;
            constexpr int L = RunSet::kProfilesAhead;
            if (n != 1) {
                // Samples of n: the same profiles, drawn in the same order
                // (none for a single profile: the fixed-p0 design's grouped
                // draws, bit for bit); each time point's n counts from its
                // profile by rmultinom, judged against the profile's row.
                const double* rows = rs.P0.data();
                const double size = static_cast<double>(n);
                continueEach(c, [&](int i, int m, CategoryCusum& chart) {
                    const int j = mix.observeSample(rng, next + static_cast<std::size_t>(i) * L, m,
                                                    m >= tau, n, g);
                    return chart.step(g, size, rows + static_cast<std::size_t>(j) * d);
                });
                return;
            }
            continueEach(c, [&](int i, int m, CategoryCusum& chart) {
                const double* row = mix.observe(rng, next + static_cast<std::size_t>(i) * L, m,
                                                m >= tau, g);
                return chart.step(g, 1.0, row);
            });
        } else if (rs.nPeriods > 0) {
            // A known schedule: time point m from row m, a sample of its own
            // size; past the schedule no draw and no step (the run ends
            // there, capped). A size-1 draw through rmultinom zeroes the
            // counts first, as the fixed-p0 draws do.
            const int T = rs.nPeriods;
            const double* rows = rs.S0.data();
            const int* sizes = rs.periodSize.data();
            const CategoryDraw* draws = rs.periodDraws.data();
            RngSession& rng = c->rng;
            continueEach(c, [&](int, int m, CategoryCusum& chart) {
                if (m >= T) return chart.statistic();
                const CategoryDraw& from = draws[m];
                const double* row = rows + static_cast<std::size_t>(m) * d;
                const int size = sizes[m];
                if (size != 1) {
                    from.drawSize(rng, size, g);
                    return chart.step(g, static_cast<double>(size), row);
                }
                if (!from.planned() && d > 0) {
                    std::memset(g, 0, static_cast<std::size_t>(d) * sizeof(int));
                }
                from.draw(rng, g);
                return chart.step(g, 1.0, row);
            });
        } else {
            const FixedDraws draws(rs.p0.data(), rs.p1.data(), d, tau, n);
            RngSession& rng = c->rng;
            continueEach(c, [&](int, int m, CategoryCusum& chart) {
                return draws.observe(rng, chart, m, g);
            });
        }
    });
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
    Continuation c{&rs, hMax, nRuns, &chart, -1, rs.observations(), {}, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(continueRuns, &c, finish, &c, cont);
    UNPROTECT(1);
    c.caught.raise("continuing the runs");
    return rs.observations() - c.before;
}

}  // namespace dorvik
