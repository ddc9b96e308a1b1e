// A simulated run of the category CUSUM chart, the one implementation behind
// the getARL entry point, the engine's run sets and its delay profile (both
// libraries compile it from this header): the draw of observation m from p0
// before the change point tau and from p1 from it on, the chart's step, the
// limit and the cap; a run's post-change stream shared by its continuations
// from several change points; and the ARL and its standard error from the
// run lengths.
#ifndef DORVIK_RUN_H
#define DORVIK_RUN_H

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <R_ext/Memory.h>

#include "../chart/category_cusum.h"
#include "draws.h"

namespace dorvik {

// Observations (time points) after which a run ends unsignalled, unless a
// caller gives its own cap.
constexpr int kDefaultRunCap = 25001;

// Continues a run that has taken m observations (time points), none of
// them above limit: observe(m) takes observation m (0-based) and returns
// the chart's statistic after it; seen(m, y) is told of it, m counting it,
// before the interrupt check. The run ends at the first statistic above
// limit (or not a number) or once m reaches cap; returns m.
template <class Observe, class Seen>
inline int continueRun(int m, int cap, double limit, RngSession& rng,
                       Observe observe, Seen seen)
{
    for (;;) {
        const double y = observe(m);
        ++m;
        seen(m, y);
        rng.tick();
        if (m >= cap || !(y <= limit)) return m;
    }
}

// The draws of a run at fixed probabilities: observation m from p0 while
// m < tau, from p1 from tau on; one observation or a sample of size per
// time point, stepped on the chart (the grouped step for a sample).
class FixedDraws {
public:
    FixedDraws(const double* p0, const double* p1, int d, int tau, int size)
        : before_(p0, d), after_(p1, d), d_(d), tau_(tau), size_(size)
    {
    }

    double observe(RngSession& rng, CategoryCusum& chart, int m, int* g) const
    {
        const CategoryDraw& from = m < tau_ ? before_ : after_;
        if (size_ != 1) {
            from.drawSize(rng, size_, g);
            return chart.step(g, static_cast<double>(size_));
        }
        // A vector with an entry that is NaN, negative or above 1 draws
        // through rmultinom, which marks that entry NA and returns without
        // writing the counts after it: zeroed first, the chart reads NA
        // there and 0 in every other category.
        if (!from.planned() && d_ > 0) {
            std::memset(g, 0, static_cast<std::size_t>(d_) * sizeof(int));
        }
        from.draw(rng, g);
        return chart.step(g);
    }

    // The run continued from m observations as continueRun(m, cap, limit,
    // rng, observe(rng, chart, m, g), nothing seen) continues it: the same
    // draws, steps, interrupt checks and end; returns m. Where the session
    // draws from its Mersenne-Twister replica and every draw has a plan,
    // the observations between two interrupt checks run as one stretch of
    // the replica (RngSession::twisterStretch), with neither the generator's
    // position nor the choice of its source loaded or stored per draw.
    int continueRun(int m, int cap, double limit, RngSession& rng, CategoryCusum& chart,
                    int* g) const
    {
        const bool planned = size_ == 1 && before_.planned() && after_.planned();
        const long long work = d_ > 1 ? d_ : 1;  // a draw's, as draw() counts it
        for (;;) {
            bool ended = false;
            if (!planned || !rng.twisterStretch([&](auto uniform, long long& done)
                                                         DORVIK_ALWAYS_INLINE {
                    // The draws up to the next interrupt check (the first
                    // that brings done to kCheckWork), or to the cap.
                    long long due = (RngSession::kCheckWork - done + work - 1) / work;
                    if (due < 1) due = 1;
                    int left = cap - m < due ? cap - m : static_cast<int>(due);
                    const int from = m;
                    for (;;) {
                        const CategoryDraw& p = m < tau_ ? before_ : after_;
                        CategoryDraw::oneHot(g, d_, p.plannedCategory(uniform));
                        const double y = chart.step(g);
                        ++m;
                        if (!(y <= limit)) {
                            ended = true;
                            break;
                        }
                        if (--left <= 0) break;
                    }
                    done += (m - from) * work;
                    if (m >= cap) ended = true;
                })) {
                // Any other source: observations one by one up to the end
                // or the next interrupt check, as continueRun takes them.
                do {
                    const double y = observe(rng, chart, m, g);
                    ++m;
                    ended = m >= cap || !(y <= limit);
                } while (!ended && !rng.checkDue());
            }
            rng.tick();
            if (ended) return m;
        }
    }

    // The draw of observe() alone, from `from`: one observation (zeroed
    // first where it goes through rmultinom) or a sample of size, into g.
    // observe() keeps its own copy of these lines, so that the machine code
    // of the entry point's and the run sets' loops stays as it was (with
    // this one inlined there the compiler lays them out differently).
    static void drawInto(RngSession& rng, const CategoryDraw& from, int d, int size, int* g)
    {
        if (size != 1) {
            from.drawSize(rng, size, g);
            return;
        }
        if (!from.planned() && d > 0) {
            std::memset(g, 0, static_cast<std::size_t>(d) * sizeof(int));
        }
        from.draw(rng, g);
    }
    // The chart's step on an observation (the grouped step for a sample).
    static double stepOn(CategoryCusum& chart, const int* g, int size)
    {
        return size != 1 ? chart.step(g, static_cast<double>(size)) : chart.step(g);
    }

private:
    CategoryDraw before_, after_;
    int d_, tau_, size_;
};

// One run's post-change observations, drawn once and read back: the
// continuations of the run from several change points each read
// observation i after their change from here, the first one to need it
// drawing it from p1 (one observation or a sample of size). The storage is
// R's (R_alloc), doubled as the longest continuation needs more, so an
// error or interrupt loses nothing.
class SharedStream {
public:
    SharedStream(const double* p1, int d, int size)
        : from_(p1, d), d_(d), size_(size), capacity_(256),
          counts_(allocate(capacity_, d))
    {
    }

    // A new run: its stream starts empty.
    void restart() { drawn_ = 0; }
    // Observation i (0-based, at most the observations drawn so far).
    const int* at(RngSession& rng, int i)
    {
        if (i == drawn_) {
            if (drawn_ == capacity_) grow();
            FixedDraws::drawInto(rng, from_, d_, size_, row(drawn_));
            ++drawn_;
            ++total_;
        }
        return row(i);
    }
    // Observations drawn over all runs.
    double total() const { return total_; }

private:
    static int* allocate(int n, int d)
    {
        return reinterpret_cast<int*>(R_alloc(static_cast<std::size_t>(n) * d, sizeof(int)));
    }
    int* row(int i) { return counts_ + static_cast<std::size_t>(i) * d_; }
    void grow()
    {
        const int more = capacity_ <= INT_MAX / 2 ? 2 * capacity_ : INT_MAX;
        int* grown = allocate(more, d_);
        std::memcpy(grown, counts_, static_cast<std::size_t>(capacity_) * d_ * sizeof(int));
        counts_ = grown;
        capacity_ = more;
    }

    CategoryDraw from_;
    int d_, size_, capacity_;
    int* counts_;
    int drawn_ = 0;
    double total_ = 0;
};

// Sums over accepted run lengths, and the estimate from them: ARL = sum / n,
// SE = sqrt((sumsq / n - ARL^2) / n) (the variance with divisor n, once
// more divided by n for the mean).
struct RunLengthSums {
    double n = 0, sum = 0, sumsq = 0, capped = 0;
    int cap = kDefaultRunCap;

    // A run length x counted from the change point.
    void addLength(double x)
    {
        sum = sum + x;
        sumsq = sumsq + x * x;
    }
    // A run of t time points with change point tau: runs shorter than tau
    // left out, a run of cap time points counted as capped; sign -1 takes
    // a run length out again.
    void add(int t, int tau, double sign = 1.0)
    {
        if (t < tau) return;
        const double x = static_cast<double>(t) - tau;
        n += sign;
        sum += sign * x;
        sumsq += sign * x * x;
        if (t == cap) capped += sign;
    }

    static double arlOf(double sum, double n) { return sum / n; }
    static double seOf(double sumsq, double arl, double n)
    {
        return std::sqrt((sumsq / n - arl * arl) / n);
    }
    double arl() const { return arlOf(sum, n); }
    double se() const { return seOf(sumsq, arl(), n); }
};

}  // namespace dorvik

#endif
