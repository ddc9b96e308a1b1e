// The chart applied to data, for catCusum() and eventsToSignal() (see
// monitor.cpp).
#ifndef DORVIK_CORE_MONITOR_H
#define DORVIK_CORE_MONITOR_H

#include <Rinternals.h>

namespace dorvik {

// The data a chart runs on, checked by the caller: T time points of d
// categories; x T labels 1..d (one observation per time point), or, grouped,
// a d x T count matrix (column t the sample at time t, at least one
// observation); p0 d doubles, or, varying, a d x T matrix whose column t is
// the in-control probabilities of time point t (the risk-adjusted chart);
// the allowance k, the limit h, and whether the chart restarts from rest
// after a signal (else it stops there).
struct ChartData {
    int d;
    R_xlen_t T;
    bool grouped, varying;
    const int* x;
    const double* p0;
    double k, h;
    bool restart;
};

// Where monitor() starts and what it writes: start (E, O: d doubles each,
// and y) the state to continue from, or E null for rest; y (T) every time
// point's statistic, and with keepAll distance (T) and contributions (T x d)
// too, NA after the time point where the chart stopped; gap: near is the
// first time point whose statistic is within gap of h.
struct MonitorRun {
    const double* startE;
    const double* startO;
    double startY;
    bool keepAll;
    double gap;
    double* y;
    double* distance;
    double* contributions;
};

// What monitor() kept, in R_alloc storage: the signals' time points
// (1-based) and at each signal the accumulators its distance was made of
// (2d: observed, then expected: the shrunk sums since the last reset plus
// that time point's sample), the contributions (d) and the distance; the
// same at top, the first time point of the largest statistic (0 if none);
// near (0 if none); the chart's state after its last step (E, O: d each, y).
struct MonitorKept {
    R_xlen_t nSignals;
    const int* at;
    const double* sums;
    const double* terms;
    const double* distance;
    int top;
    const double* topSums;
    const double* topTerms;
    double topDistance;
    R_xlen_t near;
    const double* E;
    const double* O;
    double y;
};

MonitorKept monitor(const ChartData& data, const MonitorRun& run);

// For each time point t where want[t] is TRUE, per category i the least
// number j >= 0 of further observations of i that make the step at t
// signal (see monitor.cpp), into out (T x d): NA where not asked or after
// the chart stopped, Inf where no j up to INT_MAX - n_t signals; every
// sample's size below INT_MAX.
void eventsToSignal(const ChartData& data, const int* want, double* out);

}  // namespace dorvik

#endif
