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

#include "../simulation/draws.h"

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

    // A case mix (nProfiles > 0; one observation per time point): every
    // observation draws a profile j, uniformly or by Walker's alias table
    // (aliasProb, alias; empty for equal weights), then its category from
    // profile j of P0 before tau and of P1 from tau on; the chart judges it
    // against P0's profile j. Profiles are d doubles each, one after the
    // other. Each profile's draw plans and rows are kept together in one
    // record of records (recordSize bytes): the plan before tau, the row
    // of P0, its tests, then the plan from tau on, the row of P1, its
    // tests; so an observation touches one stretch of memory.
    int nProfiles = 0;
    std::vector<double> P0, P1, aliasProb;
    std::vector<double> records;
    std::size_t recordSize = 0, atP0 = 0, atTestsBefore = 0, atAfter = 0,
                atP1 = 0, atTestsAfter = 0;
    const CategoryDraw& drawOf(int j, bool late) const
    {
        return *reinterpret_cast<const CategoryDraw*>(
            reinterpret_cast<const char*>(records.data()) + recordSize * j +
            (late ? atAfter : 0));
    }
    const double* p0Of(int j) const
    {
        return reinterpret_cast<const double*>(
            reinterpret_cast<const char*>(records.data()) + recordSize * j + atP0);
    }
    std::vector<int> alias;
    // Per run, the profiles of its next kProfilesAhead observations (the one
    // of time m in slot m % kProfilesAhead); -1: none drawn yet.
    static constexpr int kProfilesAhead = 2;
    std::vector<int> nextProfile;
    // Copies the mix; then makePlans() (which reads R's version) once, which
    // moves the rows into the records.
    void setMix(int M, const double* P0, const double* P1,
                const double* aliasProb, const int* alias);
    void makePlans();
};

}  // namespace dorvik

#endif
