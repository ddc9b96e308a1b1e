// Test-only build of the chart: drives CategoryCusum through .C so the tests
// can check its statistic and accumulators step by step. Never part of the
// package library.
#include "../../src/chart/category_cusum.cpp"

// Copies the chart's current E and O (nCat each) to E and O.
static void recordAccumulators(const dorvik::CategoryCusum& chart, int d,
                               double* E, double* O)
{
    for (int i = 0; i < d; ++i) {
        E[i] = chart.expected(i);
        O[i] = chart.observed(i);
    }
}

// Feeds nObs observations (column-major nCat x nObs counts) to a fresh chart
// and records y, E and O (nCat x nObs each) after every step.
extern "C" void chart_probe_steps(double* p0, int* nCat, double* k, int* obs,
                                  int* nObs, double* y, double* E, double* O)
{
    const int d = *nCat;
    double work[4 * 64];
    if (d > 64) return;
    dorvik::CategoryCusum chart(d, p0, *k, work);
    chart.restart();
    for (int s = 0; s < *nObs; ++s) {
        const long at = static_cast<long>(s) * d;
        y[s] = chart.step(obs + at);
        recordAccumulators(chart, d, E + at, O + at);
    }
}

// Feeds nObs samples (column-major nCat x nObs counts, sample sizes n) to a
// fresh chart through the grouped step and records y, the distance Q, the
// terms, E and O after every step.
extern "C" void chart_probe_group_steps(double* p0, int* nCat, double* k,
                                        int* obs, double* n, int* nObs,
                                        double* y, double* Q, double* terms,
                                        double* E, double* O)
{
    const int d = *nCat;
    double work[4 * 64];
    if (d > 64) return;
    dorvik::CategoryCusum chart(d, p0, *k, work);
    chart.restart();
    for (int s = 0; s < *nObs; ++s) {
        const long at = static_cast<long>(s) * d;
        y[s] = chart.step(obs + at, n[s], terms + at);
        Q[s] = chart.distance();
        recordAccumulators(chart, d, E + at, O + at);
    }
}

// As chart_probe_group_steps, each sample s with its own in-control
// probabilities (column s of the nCat x nObs matrix P) through the
// risk-adjusted step; the chart's own p0 is never read.
extern "C" void chart_probe_varying_steps(double* p0, double* P, int* nCat,
                                          double* k, int* obs, double* n,
                                          int* nObs, double* y, double* Q,
                                          double* terms, double* E, double* O)
{
    const int d = *nCat;
    double work[4 * 64];
    if (d > 64) return;
    dorvik::CategoryCusum chart(d, p0, *k, work);
    chart.restart();
    for (int s = 0; s < *nObs; ++s) {
        const long at = static_cast<long>(s) * d;
        y[s] = chart.step(obs + at, n[s], P + at, terms + at);
        Q[s] = chart.distance();
        recordAccumulators(chart, d, E + at, O + at);
    }
}
