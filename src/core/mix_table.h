// A case mix's profiles as its draws read them, shared by the engine's run
// sets (run_set.cpp) and its delay profiles (delay.cpp): a time point
// draws its profile j by one uniform (equal weights) or two (Walker's alias
// table), then its observation from profile j's plan before the change or
// from the change on, and the chart judges it against profile j's row of
// P0. For observations of size 1 each profile's row and packed plans are
// one record (CategoryDraw::pack), so that the records of many profiles
// stay in the cache; a sequence of time points draws its profiles kAhead
// time points ahead and fetches their records while it steps. The table
// is a view: the records, the alias table and the plans that do not pack
// live in the caller's storage.
#ifndef DORVIK_MIX_TABLE_H
#define DORVIK_MIX_TABLE_H

#include <cstddef>
#include <cstdint>

#include "../simulation/draws.h"
#include "../simulation/run.h"

namespace dorvik {

// A case mix as given: M profiles of P0 and P1 (d doubles each, one after
// the other; profile j in control and after the change), and Walker's alias
// table of the profiles' weights (aliasProb, alias, 0-based), both nullptr
// for equal weights. M = 0: no mix. Borrowed.
struct MixInput {
    int M = 0;
    const double* P0 = nullptr;
    const double* P1 = nullptr;
    const double* aliasProb = nullptr;
    const int* alias = nullptr;
};

struct MixTable {
    static constexpr int kAhead = 2;

    // A record: the head, the row of P0 at atRow, the plan before the
    // change at atEarly and the one from it on at atLate (the same place
    // when every profile of P1 is that of P0); recordSize bytes, 8-aligned.
    // For d = 5 a record is 80 bytes, 112 with a shift.
    struct Head {
        std::int16_t n[2];     // tests of the plan before the change, from it on;
                               // -1: not packed, drawn by cold[coldOf[2j + 1 from the change on]]
        std::int16_t last[2];
    };

    int M = 0, d = 0;
    std::size_t recordSize = 0, atRow = 0, atEarly = 0, atLate = 0;
    const char* records = nullptr;
    const double* aliasProb = nullptr;  // nullptr: equal weights
    const int* alias = nullptr;
    const CategoryDraw* cold = nullptr;
    const int* coldOf = nullptr;
    // Samples of more than one observation: profile j's draws through
    // rmultinom, 2j before the change, 2j + 1 from it on.
    const CategoryDraw* samples = nullptr;

    // The table of observations of size 1 of the M profiles of P0 and P1
    // (d doubles each, one after the other, borrowed for the table's life;
    // M, d and the alias table set first): the records and the plans that
    // do not pack, all in storage from alloc(context, bytes), 8-aligned,
    // which the caller keeps for the table's life (an allocator that fails
    // by an R error or an exception leaves nothing owned behind).
    using Alloc = void* (*)(void* context, std::size_t bytes);
    void build(const double* P0, const double* P1, CategoryDraw::PlanRegime how,
               Alloc alloc, void* context);
    // The table of samples: each profile's draws of P0 and P1 (borrowed
    // likewise), in storage from alloc.
    void buildSamples(const double* P0, const double* P1, CategoryDraw::PlanRegime how,
                      Alloc alloc, void* context);

    // A profile drawn from the mix, the state loaded.
    DORVIK_ALWAYS_INLINE int profile(RngSession& rng) const
    {
        rng.load();
        int j = static_cast<int>(M * rng.uniform());
        if (j >= M) j = M - 1;
        if (aliasProb) {
            // Both read before the uniform, and the choice made without a
            // branch: it goes either way at random.
            const double keep = aliasProb[j];
            const int other = alias[j];
            const int swap = !(rng.uniform() < keep);
            j ^= (j ^ other) & -swap;
        }
        return j;
    }
    // Every cache line of record k.
    DORVIK_ALWAYS_INLINE void fetch(int k) const
    {
#if defined(__GNUC__)
        const char* r = records + recordSize * k;
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(r) / 64;
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(r) + recordSize - 1) / 64;
        for (std::uintptr_t l = first; l <= end; ++l)
            __builtin_prefetch(reinterpret_cast<const char*>(l * 64));
#else
        (void) k;
#endif
    }
    // Profile j's observation of size 1 into g, from its plan before the
    // change (late 0) or from it on (late 1); returns its row of P0.
    DORVIK_ALWAYS_INLINE const double* drawFrom(RngSession& rng, int j, int late, int* g) const
    {
        const char* r = records + recordSize * j;
        const Head& h = *reinterpret_cast<const Head*>(r);
        const int tests = h.n[late];
        if (tests >= 0) {
            CategoryDraw::drawPacked(
                rng, reinterpret_cast<const double*>(r + (late ? atLate : atEarly)),
                tests, h.last[late], d, g);
        } else {
            FixedDraws::drawInto(rng, cold[coldOf[2 * static_cast<std::size_t>(j) + late]], d, 1, g);
        }
        return reinterpret_cast<const double*>(r + atRow);
    }
    // Time point m of a sequence whose profiles ahead are q (kAhead ints,
    // the one of time m in slot m % kAhead; q[0] < 0 at the sequence's
    // start, which draws the first kAhead): its profile's observation by
    // draw(j), then the profile kAhead time points later; returns draw's
    // value. Fetch: the records of the profiles drawn are fetched. A
    // single profile draws none.
    template <bool Fetch, class Draw>
    DORVIK_ALWAYS_INLINE auto take(RngSession& rng, int* q, int m, Draw draw) const
    {
        if (M == 1) return draw(0);
        if (q[0] < 0) {
            for (int a = 0; a < kAhead; ++a) {
                q[(m + a) % kAhead] = profile(rng);
                if (Fetch) fetch(q[(m + a) % kAhead]);
            }
        }
        const auto out = draw(q[m % kAhead]);
        const int k = profile(rng);
        q[m % kAhead] = k;
        if (Fetch) fetch(k);
        return out;
    }
    // take() of a sample of size n into g; returns its profile.
    DORVIK_ALWAYS_INLINE int observeSample(RngSession& rng, int* q, int m, int late, int n,
                                           int* g) const
    {
        return take<false>(rng, q, m, [&](int j) DORVIK_ALWAYS_INLINE {
            samples[2 * static_cast<std::size_t>(j) + late].drawSize(rng, n, g);
            return j;
        });
    }
    // take() of an observation of size 1 from the records.
    DORVIK_ALWAYS_INLINE const double* observe(RngSession& rng, int* q, int m, int late,
                                               int* g) const
    {
        return take<true>(rng, q, m, [&](int j) DORVIK_ALWAYS_INLINE {
            return drawFrom(rng, j, late, g);
        });
    }

private:
    // Storage for records of bytes: what to allocate, and the records'
    // place in an allocation of that size (aligned to 64 bytes; a large one
    // to huge pages, with the system's hint, as the records are read at
    // random).
    static std::size_t allocationFor(std::size_t bytes);
    static char* placeIn(void* raw, std::size_t bytes);
    // The plan of entry 2j + (1 from the change on), its tests in tests
    // (planSize(d)).
    CategoryDraw plan(std::size_t entry, const double* P0, const double* P1,
                      CategoryDraw::PlanRegime how, CategoryDraw::Test* tests) const;
};

}  // namespace dorvik

#endif
