// The in-control ARL from the chart's renewal cycles, with multilevel
// splitting for the probability that a cycle signals.
//
// The chart returns to rest (both accumulators 0, statistic 0) whenever its
// distance falls to the allowance. With independent time points (a fixed
// law, or a case mix whose profile is drawn afresh at every time point; one
// observation or a sample of n each) a run is a sequence of independent
// cycles, each from rest to its return to rest or its signal, so (Wald)
//   ARL(h) = E[min(R, T_h)] / P(T_h < R),
// R the cycle's return to rest, T_h its first time with statistic above h
// (a statistic that is not a number signals at every h).
//
// One replicate (cycleReplicate):
// - N0 cycles from rest, each run to rest or past the ladder's top, give
//   E[min(R, T_h)] at every h of a grid (a cycle's length is counted to its
//   rest or its first time above h, never to a level of the ladder) and
//   P(T_h < R) below the first level;
// - the ladder's levels l_1 < ... < l_J < top split the rest: the states at
//   the first time a cycle passes l_1 are resampled (systematically, one
//   uniform) to N states, each continued to rest or past l_2, and so on.
//   A state can pass several levels in one step (the statistic has atoms,
//   and a rare category jumps far): a state that starts a stage above its
//   next level has passed it at once, with no draw. The product of the
//   stages' shares that pass, times the share of stage j's states whose
//   maximum (their start included) is above h, estimates P(T_h < R) for h
//   in [l_j, l_{j+1}); with levels fixed in advance this product is
//   unbiased.
// Independent replicates give the standard error; the ladder comes from a
// pilot (cyclePilot) with its own draws: levels at which about a share rho
// of each stage's states pass, up to where its ARL reaches a target or a
// given level.
//
// Storage comes from the caller's allocator (R_alloc from the routines), so
// that an R error or interrupt in a draw leaves nothing owned behind.
#ifndef DORVIK_CYCLES_H
#define DORVIK_CYCLES_H

#include <cstddef>

#include "../chart/category_cusum.h"
#include "../simulation/draws.h"
#include "../simulation/run.h"
#include "mix_table.h"

namespace dorvik {

struct RunSet;

// One time point of the in-control law as a run set holds it (its p1 drawn,
// its p0 the chart's reference; a case mix from its table, "from the change
// on"), stepped on the chart.
class CycleModel {
public:
    explicit CycleModel(const RunSet& rs);
    int d() const { return d_; }
    double step(RngSession& rng, CategoryCusum& chart, int* g) const
    {
        if (M_ == 0) return fixed_.observe(rng, chart, 0, g);
        const int j = M_ == 1 ? 0 : mix_->profile(rng);
        if (size_ == 1) {
            const double* row = mix_->drawFrom(rng, j, 1, g);
            return chart.step(g, 1.0, row);
        }
        mix_->samples[2 * static_cast<std::size_t>(j) + 1].drawSize(rng, size_, g);
        return chart.step(g, static_cast<double>(size_), rows_ + static_cast<std::size_t>(j) * d_);
    }

private:
    FixedDraws fixed_;
    const MixTable* mix_;
    const double* rows_;
    int d_, M_, size_;
};

using CycleAlloc = void* (*)(std::size_t bytes);

// What a replicate gives: at each grid point, the mean cycle length
// stopped at the point (L) and the estimated probability that a cycle
// signals there (p); the states that passed each level (stage 0's for l_1
// up to the last stage's for the top: J + 1 counts); the time points
// simulated.
struct CycleOut {
    double* L;
    double* p;
    int* passed;
    double steps;
};

// One replicate on the ladder levels[0 .. J-1] < top, with N0 cycles and N
// states per stage, at the grid points (ascending, in [0, top]).
void cycleReplicate(const CycleModel& model, RngSession& rng, CategoryCusum& chart,
                    const double* levels, int J, double top, const double* grid, int G,
                    int N0, int N, CycleAlloc alloc, CycleOut& out);

// The pilot's ladder: levels at which about rho of each stage's N states
// pass, from N cycles run to rest or past c0; it ends at the least level
// where its own ARL estimate reaches stopARL, or at hStop, or after
// maxStages levels. Writes the levels (at most maxStages) and its ARL at
// each; returns J, with the top in *top and its ARL in *topARL (stalled:
// no state of the last stage went higher, the top is then past every
// maximum seen, with no estimate).
struct PilotOut {
    double* levels;
    double* arl;
    double top, topARL, steps;
    bool stalled;
};
int cyclePilot(const CycleModel& model, RngSession& rng, CategoryCusum& chart, int N,
               double rho, double stopARL, double hStop, double c0, int maxStages,
               CycleAlloc alloc, PilotOut& out);

}  // namespace dorvik

#endif
