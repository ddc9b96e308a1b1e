// A set of simulated runs of the category CUSUM chart that can be continued
// to a rising level hMax. Before its first signal a run's path does not
// depend on the control limit, so a run simulated until its statistic first
// exceeds hMax gives its run length for every h <= hMax: its records (each
// time the statistic exceeds all its earlier values: level and time) are
// kept, and its state (accumulators, statistic, time, running maximum) is
// saved so that a later, higher hMax continues it without losing a draw.
#ifndef DORVIK_RUN_SET_H
#define DORVIK_RUN_SET_H

#include <vector>

namespace dorvik {

struct RunSet {
    RunSet(int nCat, int nRuns, const double* p0, const double* p1, double k,
           int tau, int size, int maxRL = 25001);

    int d, nRep, tau;
    int size;                   // observations per time point (a sample of size)
    int maxRL;                  // time points after which a run ends unsignalled
    double k;
    std::vector<double> p0, p1;
    std::vector<double> E, O;   // current accumulators, d per run
    std::vector<double> y;      // statistic after the last step
    std::vector<double> top;    // running maximum (level of the last record)
    std::vector<int> m;         // time points taken (runs are counted in them)
    std::vector<unsigned char> capped;
    // Records in the order made: level, time and run (0-based). A run that
    // reaches the cap gets a last record of level +Inf at the cap, and a
    // statistic that is not a number is a record of level +Inf.
    std::vector<double> level;
    std::vector<int> time, run;
    // Each run's records as a chain in time order: its first and last
    // record, and for every record the next one of the same run (-1: none).
    std::vector<int> first, last, next;

    // Time points simulated in all: every one is counted in its run's m.
    double observations() const;
};

}  // namespace dorvik

#endif
