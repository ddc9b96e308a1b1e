// Continuing a run set (see run_set.h) on R's generator.
#ifndef DORVIK_RUN_SET_CONTINUE_H
#define DORVIK_RUN_SET_CONTINUE_H

#include "run_set.h"

namespace dorvik {

// Continues every run among the first nRuns (all of them for nRuns < 0)
// whose statistic has not yet exceeded hMax and that has not reached the
// cap, until it does; returns the time points simulated.
// May raise an R error (from the draw) or an interrupt; the set stays
// consistent and R's generator state is stored either way.
double continueRunSet(RunSet& rs, double hMax, int nRuns = -1);

}  // namespace dorvik

#endif
