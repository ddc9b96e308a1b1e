// Test-only build of the chart: drives CategoryCusum through .C so the tests
// can check its statistic and accumulators step by step. Never part of the
// package library.
#include "../../src/chart/category_cusum.cpp"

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
        y[s] = chart.step(obs + static_cast<long>(s) * d);
        for (int i = 0; i < d; ++i) {
            E[static_cast<long>(s) * d + i] = chart.expected(i);
            O[static_cast<long>(s) * d + i] = chart.observed(i);
        }
    }
}
