// The delay after a change that comes late, for delayProfile() (see
// delay.cpp): nRep in-control runs, each continued under p1 from every
// change point it survives.
#ifndef DORVIK_CORE_DELAY_H
#define DORVIK_CORE_DELAY_H

#include "mix_table.h"

namespace dorvik {

// What a delay profile is simulated for: p0 and p1 (d doubles; on a case
// mix its first profile), k, the limit h, tau (nTau ascending distinct
// change points in 0 .. maxRL - 1), nRep runs, size observations per time
// point, maxRL time points after which a run ends unsignalled, and the case
// mix (M = 0: none).
struct DelayDesign {
    const double* p0;
    const double* p1;
    int d;
    double k, h;
    const int* tau;
    int nTau, nRep, size, maxRL;
    MixInput mix;
};

// Where the results go: delay (nRep x nTau, column-major) T - tau for the
// runs alive after tau, NA for the others; signal (nRep) each run's
// in-control signal time, NA when it survives the last change point;
// capped (nTau, zeroed by the caller) the continuations that reached maxRL
// without a signal. Returns the time points drawn in all. Working storage
// from R_alloc; the generator state is stored on every way out, an R
// error or interrupt included.
double simulateDelays(const DelayDesign& design, int* delay, int* signal, int* capped);

}  // namespace dorvik

#endif
