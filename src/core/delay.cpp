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
// On a case mix every time point draws a profile, then its observation
// from that profile (P0's row before the change, P1's after it), judged
// against the profile's row of P0, in the order of the engine's run sets
// and from their table of the mix (mix_table.h): a run draws its profiles
// two time points ahead, its in-control stretch and its post-change stream
// each from its own start.
// All storage is R's (R_alloc, the caller's vectors): an error or interrupt loses
// nothing, and the generator state is stored on every way out.
#define R_NO_REMAP
#include <climits>
#include <cstring>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../simulation/draws.h"
#include "../simulation/run.h"
#include "caught.h"
#include "delay.h"
#include "mix_table.h"

namespace {

// The draws of a chart at fixed probabilities: p0 in control, p1 after the
// change, one post-change stream per run shared by its continuations.
struct FixedDelayDraws {
    const dorvik::FixedDraws* before;  // p0 before the last change point
    dorvik::SharedStream* stream;      // each run's post-change observations
    int size;

    void startRun() {}
    double inControl(dorvik::RngSession& rng, dorvik::CategoryCusum& chart, int t, int* g)
    {
        return before->observe(rng, chart, t, g);
    }
    void restartStream() { stream->restart(); }
    // Post-change observation i of the run, stepped on the chart.
    double afterChange(dorvik::RngSession& rng, dorvik::CategoryCusum& chart, int i)
    {
        return dorvik::FixedDraws::stepOn(chart, stream->at(rng, i), size);
    }
    double streamTotal() const { return stream->total(); }
};

// A case mix, drawn as the run sets draw it (mix_table.h): observations of
// size 1 from the profiles' records, samples of size from each profile's
// draws through rmultinom. The in-control stretch of a run is one sequence
// of time points, its post-change stream another, each drawing its
// profiles kAhead time points ahead from its start; the stream keeps each
// observation's counts and its profile's row of P0, which every
// continuation reads back without going to the profile's record again.
struct MixDelayDraws {
    static constexpr int kAhead = dorvik::MixTable::kAhead;
    const dorvik::MixTable* mix;
    const double* P0;                     // the profiles' rows, for samples
    int d, size;
    int queue[kAhead];                    // the in-control stretch's profiles ahead
    int streamQueue[kAhead];
    // The post-change stream of the run: counts (d ints) and row of P0 (d
    // doubles) of each observation, R_alloc storage doubled as needed.
    int* counts;
    double* rows;
    int capacity, drawn;
    double total;

    // Time point t of the sequence with profiles ahead q: its observation
    // into g from the plans before the change (late 0) or from it on;
    // returns its profile's row of P0.
    DORVIK_ALWAYS_INLINE const double* observe(dorvik::RngSession& rng, int* q, int t, int late,
                                               int* g) const
    {
        if (size == 1) return mix->observe(rng, q, t, late, g);
        return P0 + static_cast<std::size_t>(mix->observeSample(rng, q, t, late, size, g)) * d;
    }
    double step(dorvik::CategoryCusum& chart, const int* g, const double* row) const
    {
        return chart.step(g, static_cast<double>(size), row);
    }

    void startRun() { queue[0] = -1; }
    double inControl(dorvik::RngSession& rng, dorvik::CategoryCusum& chart, int t, int* g)
    {
        return step(chart, g, observe(rng, queue, t, 0, g));
    }
    void restartStream()
    {
        drawn = 0;
        streamQueue[0] = -1;
    }
    double afterChange(dorvik::RngSession& rng, dorvik::CategoryCusum& chart, int i)
    {
        if (i == drawn) {
            if (drawn == capacity) grow();
            const double* row = observe(rng, streamQueue, drawn, 1, countsOf(drawn));
            std::memcpy(rowOf(drawn), row, static_cast<std::size_t>(d) * sizeof(double));
            ++drawn;
            ++total;
        }
        return step(chart, countsOf(i), rowOf(i));
    }
    double streamTotal() const { return total; }

    int* countsOf(int i) { return counts + static_cast<std::size_t>(i) * d; }
    double* rowOf(int i) { return rows + static_cast<std::size_t>(i) * d; }
    void grow()
    {
        const int more = capacity <= INT_MAX / 2 ? 2 * capacity : INT_MAX;
        int* c = reinterpret_cast<int*>(R_alloc(static_cast<std::size_t>(more) * d, sizeof(int)));
        double* r = reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(more) * d, sizeof(double)));
        std::memcpy(c, counts, static_cast<std::size_t>(capacity) * d * sizeof(int));
        std::memcpy(r, rows, static_cast<std::size_t>(capacity) * d * sizeof(double));
        counts = c;
        rows = r;
        capacity = more;
    }
};

template <class Draws>
struct DelayRuns {
    int d, nRep, nTau, maxRL;
    double h;
    const int* tau;                  // ascending, each in 0 .. maxRL - 1
    Draws* draws_;
    dorvik::CategoryCusum* chart;
    double* E;                       // the states at the change points:
    double* O;                       // d doubles each per change point,
    double* Y;                       // and the statistic
    int* delay;                      // nRep x nTau, NA where not alive
    int* signal;                     // in-control signal time, NA if none
    int* capped;                     // nTau
    double draws;
    dorvik::RngSession rng;
    dorvik::Caught caught;           // an exception that ended the runs
};

template <class Draws>
void simulateRuns(DelayRuns<Draws>& r)
{
    const int d = r.d, nTau = r.nTau;
    const double h = r.h;
    int* g = reinterpret_cast<int*>(R_alloc(d, sizeof(int)));
    dorvik::CategoryCusum& chart = *r.chart;
    Draws& draws = *r.draws_;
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
        draws.startRun();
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
                [&](int t) { return draws.inControl(rng, chart, t, g); }, last);
            if (!(y <= h)) {
                r.signal[i] = m;
                break;
            }
        }
        r.draws += m;
        // Every surviving change point continued under p1 from its saved
        // state, on the run's one post-change stream, to a signal or maxRL.
        draws.restartStream();
        for (int j = 0; j < alive; ++j) {
            chart.resume(r.E + static_cast<std::size_t>(j) * d,
                         r.O + static_cast<std::size_t>(j) * d, r.Y[j]);
            const int from = r.tau[j];
            const int t = dorvik::continueRun(
                from, r.maxRL, h, rng,
                [&](int at) { return draws.afterChange(rng, chart, at - from); },
                last);
            if (y <= h) ++r.capped[j];  // at maxRL without a signal
            delay[static_cast<R_xlen_t>(j) * r.nRep] = t - from;
        }
    }
    r.draws += draws.streamTotal();
}

// No exception crosses R's frames: one ends the runs here and is raised as
// an R error once R_UnwindProtect has returned.
template <class Draws>
SEXP delayBody(void* data)
{
    DelayRuns<Draws>& r = *static_cast<DelayRuns<Draws>*>(data);
    dorvik::catching(&r.caught, [&] { simulateRuns(r); });
    return R_NilValue;
}

template <class Draws>
void delayFinish(void* data, Rboolean /*jump*/)
{
    static_cast<DelayRuns<Draws>*>(data)->rng.store();
}

template <class Draws>
void runDelay(DelayRuns<Draws>& r)
{
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(delayBody<Draws>, &r, delayFinish<Draws>, &r, cont);
    UNPROTECT(1);
    r.caught.raise("the delay runs");
}

}  // namespace

double dorvik::simulateDelays(const DelayDesign& in, int* delay, int* signal, int* capped)
{
    const int d = in.d, nTau = in.nTau, N = in.nRep, cap = in.maxRL, n = in.size;
    double* work = reinterpret_cast<double*>(
        R_alloc(dorvik::CategoryCusum::workspaceSize(d), sizeof(double)));
    dorvik::CategoryCusum chart(d, in.p0, in.k, work);
    const auto states = [&](std::size_t per) {
        return reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(nTau) * per, sizeof(double)));
    };
    if (in.mix.M == 0) {
        const dorvik::FixedDraws before(in.p0, in.p1, d, in.tau[nTau - 1], n);
        dorvik::SharedStream stream(in.p1, d, n);
        FixedDelayDraws fixed{&before, &stream, n};
        DelayRuns<FixedDelayDraws> r{d, N, nTau, cap, in.h, in.tau, &fixed, &chart,
                                     states(d), states(d), states(1),
                                     delay, signal, capped, 0.0, {}, {}};
        runDelay(r);
        return r.draws;
    }
    // The mix as the run sets keep it (mix_table.h), in R_alloc storage:
    // for size 1 each profile's record and the plans that do not pack, for
    // a larger size each profile's sample draws.
    const double* P0 = in.mix.P0;
    const double* P1 = in.mix.P1;
    const dorvik::CategoryDraw::PlanRegime how = dorvik::CategoryDraw::PlanRegime::now();
    dorvik::MixTable table;
    table.M = in.mix.M;
    table.d = d;
    table.aliasProb = in.mix.aliasProb;
    table.alias = in.mix.alias;
    const dorvik::MixTable::Alloc alloc = [](void*, std::size_t bytes) -> void* {
        return R_alloc(bytes, 1);
    };
    if (n != 1) {
        table.buildSamples(P0, P1, how, alloc, nullptr);
    } else {
        table.build(P0, P1, how, alloc, nullptr);
    }
    const int capacity = 256;
    MixDelayDraws mixed{&table, P0, d, n, {-1, -1}, {-1, -1},
                        reinterpret_cast<int*>(R_alloc(static_cast<std::size_t>(capacity) * d, sizeof(int))),
                        reinterpret_cast<double*>(R_alloc(static_cast<std::size_t>(capacity) * d, sizeof(double))),
                        capacity, 0, 0.0};
    DelayRuns<MixDelayDraws> r{d, N, nTau, cap, in.h, in.tau, &mixed, &chart,
                               states(d), states(d), states(1),
                               delay, signal, capped, 0.0, {}, {}};
    runDelay(r);
    return r.draws;
}
