// The records of a case mix's profiles (see mix_table.h).
#include <cstdint>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "mix_table.h"

namespace dorvik {

namespace {
// Storage counts as large from 4 MiB up. At that size the rounding and slack in allocationFor()
// add less than 4 MiB, so they never double the request.
constexpr std::size_t kHuge = std::size_t(2) << 20;
bool onHugePages(std::size_t bytes) { return bytes >= 2 * kHuge; }
}  // namespace

// Works in two passes: the first packs what it can into the records and lists the entries that do
// not pack, the second builds plans for that list, once its length fixes the storage needed.
void MixTable::build(const double* P0, const double* P1, CategoryDraw::PlanRegime how,
                     Alloc alloc, void* context)
{
    const std::size_t per = CategoryDraw::planSize(d);
    const std::size_t all = static_cast<std::size_t>(M) * d;
    // Compared exactly, so a single differing value, or a NaN, gives every profile a second plan.
    bool same = true;  // P1 is P0: the design in control
    for (std::size_t i = 0; i < all && same; ++i) same = P0[i] == P1[i];
    // With the 8-byte head and d = 5, the row is at 8 and the early plan at 48. A shift puts the
    // late plan at 80 and ends the record at 112; without one both offsets are 48.
    atRow = sizeof(Head);
    atEarly = atRow + sizeof(double) * d;
    atLate = same ? atEarly : atEarly + sizeof(double) * per;
    recordSize = atLate + sizeof(double) * per;
    const std::size_t bytes = recordSize * M;
    char* storage = placeIn(alloc(context, allocationFor(bytes)), bytes);
    const auto tests = [&](std::size_t n) {
        return static_cast<CategoryDraw::Test*>(alloc(context, n * sizeof(CategoryDraw::Test)));
    };

    const bool packs = d <= INT16_MAX;
    // Overwritten by each plan in turn, so a plan that fails to pack must be built again below
    // with tests of its own.
    CategoryDraw::Test* scratch = tests(per);
    const std::size_t entries = 2 * static_cast<std::size_t>(M);  // 2j + (1 from the change on)
    auto* unpacked = static_cast<std::size_t*>(alloc(context, entries * sizeof(std::size_t)));
    int nUnpacked = 0;
    for (int j = 0; j < M; ++j) {
        char* r = storage + recordSize * j;
        Head* h = new (r) Head;
        const std::size_t at = static_cast<std::size_t>(j) * d;
        double* row = reinterpret_cast<double*>(r + atRow);
        for (int i = 0; i < d; ++i) row[i] = P0[at + i];
        for (int late = 0; late < (same ? 1 : 2); ++late) {
            const CategoryDraw draw((late ? P1 : P0) + at, d, how, scratch);
            double* pp = reinterpret_cast<double*>(r + (late ? atLate : atEarly));
            int n = 0, last = 0;
            if (packs && draw.pack(pp, &n, &last)) {
                h->n[late] = static_cast<std::int16_t>(n);
                h->last[late] = static_cast<std::int16_t>(last);
            } else {
                // A negative count sends drawFrom() to the cold plans.
                h->n[late] = -1;
                h->last[late] = 0;
                unpacked[nUnpacked++] = 2 * static_cast<std::size_t>(j) + late;
            }
        }
        // Both halves of the head must be filled, since draws index it by late. If profile 3 does
        // not pack, entries 6 and 7 are both listed.
        if (same) {
            h->n[1] = h->n[0];
            h->last[1] = h->last[0];
            if (h->n[0] < 0) unpacked[nUnpacked++] = 2 * static_cast<std::size_t>(j) + 1;
        }
    }
    CategoryDraw* plans = nullptr;
    int* of = nullptr;
    if (nUnpacked > 0) {
        plans = static_cast<CategoryDraw*>(
            alloc(context, static_cast<std::size_t>(nUnpacked) * sizeof(CategoryDraw)));
        CategoryDraw::Test* planTests = tests(per * nUnpacked);
        of = static_cast<int*>(alloc(context, entries * sizeof(int)));
        // Packed entries keep -1, which drawFrom() never uses as an index because their count is
        // not negative.
        for (std::size_t e = 0; e < entries; ++e) of[e] = -1;
        for (int c = 0; c < nUnpacked; ++c) {
            new (plans + c) CategoryDraw(plan(unpacked[c], P0, P1, how, planTests + per * c));
            of[unpacked[c]] = c;
        }
    }
    records = storage;
    cold = plans;
    coldOf = of;
}

void MixTable::buildSamples(const double* P0, const double* P1, CategoryDraw::PlanRegime how,
                            Alloc alloc, void* context)
{
    // drawSize() reads no plan: the plans the constructor makes go to one
    // scratch that every draw shares and none reads.
    const std::size_t per = CategoryDraw::planSize(d);
    auto* scratch = static_cast<CategoryDraw::Test*>(alloc(context, per * sizeof(CategoryDraw::Test)));
    auto* draws = static_cast<CategoryDraw*>(
        alloc(context, 2 * static_cast<std::size_t>(M) * sizeof(CategoryDraw)));
    // Entry order must match the 2j + late index of observeSample().
    for (std::size_t e = 0; e < 2 * static_cast<std::size_t>(M); ++e)
        new (draws + e) CategoryDraw(plan(e, P0, P1, how, scratch));
    samples = draws;
}

CategoryDraw MixTable::plan(std::size_t entry, const double* P0, const double* P1,
                            CategoryDraw::PlanRegime how, CategoryDraw::Test* tests) const
{
    // Entry 7 is profile 3 from the change on: row 3 of P1.
    const std::size_t j = entry / 2;
    return CategoryDraw((entry % 2 ? P1 : P0) + j * d, d, how, tests);
}

std::size_t MixTable::allocationFor(std::size_t bytes)
{
    if (!onHugePages(bytes)) return bytes + 64;
    // For 5 MiB this asks for 8: 6 for whole pages, plus 2 for the shift to a page boundary.
    return (bytes + kHuge - 1) / kHuge * kHuge + kHuge;
}

char* MixTable::placeIn(void* raw, std::size_t bytes)
{
    // Huge pages for storage of several of them: with 4 KiB pages, reads
    // at random across tens of MB miss the TLB at most observations.
    const bool huge = onHugePages(bytes);
    const std::size_t align = huge ? kHuge : 64;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(raw);
    char* data = reinterpret_cast<char*>((at + align - 1) / align * align);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The rounded length stays inside the allocation because allocationFor() rounded up the same
    // way before adding its spare page.
    if (huge) madvise(data, (bytes + kHuge - 1) / kHuge * kHuge, MADV_HUGEPAGE);  // a hint: ignored if refused
#endif
    return data;
}

}  // namespace dorvik
