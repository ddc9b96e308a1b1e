// A set of simulated runs of the category CUSUM chart that can be continued
// to a rising level hMax. Before its first signal a run's path does not
// depend on the control limit, so a run simulated until its statistic first
// exceeds hMax gives its run length for every h <= hMax: its records (each
// time the statistic exceeds all its earlier values: level and time) are
// kept, and its state (accumulators, statistic, time, running maximum) is
// saved so that a later, higher hMax continues it without losing a draw.
#ifndef DORVIK_RUN_SET_H
#define DORVIK_RUN_SET_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../simulation/draws.h"
#include "../simulation/run.h"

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
    static constexpr int kProfilesAhead = 2;
    std::vector<int> nextProfile;

    // Each profile's two plans, packed (CategoryDraw::pack), and its row of
    // P0 in one record of recordSize bytes, 8-aligned: the head, the row at
    // atRow, the plan before tau at atEarly and the one from tau on at
    // atLate, the same place when every profile of P1 is that of P0 (the
    // design in control). Only what the draw and the chart read, so that
    // the records of many profiles stay in the cache: for d = 5 a record is
    // 80 bytes, 112 with a shift.
    struct Head {
        std::int16_t n[2];     // tests of the plan before tau, from tau on;
                               // -1: not packed, drawn by cold[coldOf[2j + 1 from tau on]]
        std::int16_t last[2];
    };
    std::size_t recordSize = 0, atRow = 0, atEarly = 0, atLate = 0;
    const char* record(int j) const { return records.data() + recordSize * j; }
    // The plans that do not pack, drawn through CategoryDraw itself, with
    // the storage of their tests; their rows are those of P0 and P1.
    std::vector<CategoryDraw> cold;
    std::vector<CategoryDraw::Test> coldTests;
    std::vector<int> coldOf;
    // With size > 1 (no records, no plans): each profile's draws of a
    // sample, through rmultinom; 2j before tau, 2j + 1 from tau on.
    std::vector<CategoryDraw> samples;
    std::vector<CategoryDraw::Test> samplesScratch;

    // Copies the mix; then makePlans() (which reads R's version) once: the
    // records and plans for size 1, the sample draws for a larger size.
    void setMix(int M, const double* P0, const double* P1,
                const double* aliasProb, const int* alias);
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

    // Copies the schedule (a maxRL past T + 1 becomes T + 1); then makeSchedulePlans()
    // (which reads R's version) once.
    void setSchedule(int T, const double* S0, const int* sizes);
    void makeSchedulePlans();

    // The records' storage, aligned to 64 bytes; a large one on huge pages
    // where the system has them, as the records are read at random.
    class Block {
    public:
        Block() = default;
        Block(const Block&) = delete;
        Block& operator=(const Block&) = delete;
        ~Block() { std::free(raw_); }
        void allocate(std::size_t bytes);  // throws std::bad_alloc
        char* data() { return data_; }
        const char* data() const { return data_; }

    private:
        void* raw_ = nullptr;
        char* data_ = nullptr;
    };
    Block records;
};

}  // namespace dorvik

#endif
