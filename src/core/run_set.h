// A set of simulated runs of the category CUSUM chart that can be continued
// to a rising level hMax. Before its first signal a run's path does not
// depend on the control limit, so a run simulated until its statistic first
// exceeds hMax gives its run length for every h <= hMax: its records (each
// time the statistic exceeds all its earlier values: level and time) are
// kept, and its state (accumulators, statistic, time, running maximum) is
// saved so that a later, higher hMax continues it without losing a draw.
#ifndef DORVIK_RUN_SET_H
#define DORVIK_RUN_SET_H

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../simulation/draws.h"
#include "../simulation/run.h"
#include "mix_table.h"

namespace dorvik {

struct RunSet {
    RunSet(int nCat, int nRuns, const double* p0, const double* p1, double k,
           int tau, int size, int maxRL = kDefaultRunCap);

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
    // level, time, run and next always have one length: records are
    // indexed by int, at most kMaxRecords of them, and one observation
    // makes at most kRecordsPerObservation (a new record, and the cap's).
    static constexpr int kMaxRecords = INT_MAX;
    static constexpr int kRecordsPerObservation = 2;
    // Makes room for the records of one more observation in all four
    // columns; throws std::length_error at the limit or std::bad_alloc,
    // leaving the records as they were.
    void reserveRecords();
    // Appends record (level, time, run) in the room reserveRecords() made.
    void addRecord(double level, int time, int run) noexcept;

    // Time points simulated in all: every one is counted in its run's m.
    double observations() const;

    // A case mix (nProfiles > 0): every time point draws a profile j,
    // uniformly or by Walker's alias table (aliasProb, alias; empty for
    // equal weights), then its observation (or its sample of size) from
    // profile j of P0 before tau and of P1 from tau on; the chart judges it
    // against P0's profile j. Profiles are d doubles each, one after the
    // other.
    int nProfiles = 0;
    std::vector<double> P0, P1, aliasProb;
    std::vector<int> alias;
    // Per run, the profiles of its next kProfilesAhead observations (the one
    // of time m in slot m % kProfilesAhead); -1: none drawn yet.
    static constexpr int kProfilesAhead = MixTable::kAhead;
    std::vector<int> nextProfile;

    // The mix's table (mix_table.h), made by makePlans() in the set's own
    // storage: for size 1 each profile's two plans, packed, and its row of
    // P0 in one record, and the plans that do not pack; for a larger size
    // each profile's draws of a sample, through rmultinom.
    MixTable mix;
    std::vector<std::unique_ptr<double[]>> storage;

    // Copies the mix; then makePlans() (which reads R's version) once: the
    // records and plans for size 1, the sample draws for a larger size.
    void setMix(const MixInput& mix);
    void makePlans();

    // A known schedule (nPeriods > 0): time point t (0-based) draws its
    // observation, or its sample of periodSize[t], from row t of S0 and the
    // chart judges it against that row; the rows are taken in order, not
    // drawn. Runs are capped at nPeriods + 1 time points (maxRL) or sooner, and the
    // time point past the schedule takes no draw and leaves the statistic
    // as it was, so a run that has not signalled within the schedule ends
    // capped having drawn only the schedule's periods. Rows are d doubles
    // each, one after the other; each row's draw plan has its tests in
    // periodTests.
    int nPeriods = 0;
    std::vector<double> S0;
    std::vector<int> periodSize;
    std::vector<CategoryDraw> periodDraws;
    std::vector<CategoryDraw::Test> periodTests;

    // Copies the schedule (a maxRL past T + 1 becomes T + 1) and makes its
    // rows' plans (reading R's version once); on an exception (out of
    // memory) the set is left without a schedule.
    void setSchedule(int T, const double* S0, const int* sizes);
};

}  // namespace dorvik

#endif
