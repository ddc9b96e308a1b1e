// The category CUSUM chart: per category a scaled cumulated observed count and
// a scaled cumulated in-control probability, their standardised distance, and
// the charting statistic after shrinking both by the allowance k.
// Pure C++: no R header, no allocation; the caller lends all storage.
#ifndef DORVIK_CATEGORY_CUSUM_H
#define DORVIK_CATEGORY_CUSUM_H

#include <cstddef>

namespace dorvik {

class CategoryCusum {
public:
    // Doubles of working storage the chart needs for nCat categories.
    static std::size_t workspaceSize(int nCat)
    {
        return nCat > 0 ? 4 * static_cast<std::size_t>(nCat) : 0;
    }

    // Borrows p0 (nCat doubles) and workspace (workspaceSize(nCat) doubles)
    // for its whole life. Owning nothing, it may be abandoned by a longjmp.
    CategoryCusum(int nCat, const double* p0, double k, double* workspace);

    // Fresh run: generation 0 current and zeroed, statistic 0.
    void restart();

    // One observation (nCat counts, one of them 1): updates both
    // accumulators, flips the generation and returns the new statistic.
    double step(const int* g);

    // A sample of n observations at one time point (nCat counts summing to
    // n): as step(g), with the expected accumulator growing by n * p0
    // instead of p0. With n = 1 it is step(g), bit for bit. The second form
    // also writes each category's term of the distance to terms (nCat
    // doubles); they sum, left to right, to distance().
    double step(const int* g, double n);
    double step(const int* g, double n, double* terms);

    // Risk-adjusted step: as step(g, n, terms), with this time point's own
    // in-control probabilities p (nCat doubles) in place of p0, both in the
    // expected increment n * p and in the distance. With p equal to p0 it
    // is step(g, n, terms), bit for bit.
    double step(const int* g, double n, const double* p, double* terms);
    double step(const int* g, double n, const double* p);

    // Resume a saved run: generation 0 current, holding E and O (nCat
    // doubles each, the expected and observed accumulators), statistic y.
    // Continuing after save() and resume() gives the same steps, bit for
    // bit, as a run that was never interrupted.
    void resume(const double* E, const double* O, double y);
    // Writes the current generation of both accumulators to E and O.
    void save(double* E, double* O) const;

    double statistic() const { return y_; }
    // The distance of the last step, before the allowance; 0 after a
    // restart or resume.
    double distance() const { return q_; }
    double expected(int i) const { return E_[2 * i + gen_]; }
    double observed(int i) const { return O_[2 * i + gen_]; }
    // Both accumulators as they stood before the last step (a step writes
    // only the other generation, so they are still there); the sums the
    // last distance was made of are these plus that step's counts and
    // expected increments.
    double expectedBefore(int i) const { return E_[2 * i + (gen_ ^ 1)]; }
    double observedBefore(int i) const { return O_[2 * i + (gen_ ^ 1)]; }

private:
    // The one step of the arithmetic; Growth gives the expected increment
    // of category i, Terms says whether terms are written.
    template <class Growth, bool Terms>
    double advance(const int* g, Growth growth, double* terms);

    int nCat_;
    const double* p0_;
    double k_;
    double* E_;  // expected accumulator, pairs (generation 0, generation 1)
    double* O_;  // observed accumulator, same layout
    int gen_;    // current generation, 0 or 1
    double y_;
    double q_;   // distance of the last step
};

}  // namespace dorvik

#endif
