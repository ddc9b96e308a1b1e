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

    // One observation (nCat counts): updates both accumulators, flips the
    // generation and returns the new statistic.
    double step(const int* g);

    // Resume a saved run: generation 0 current, holding E and O (nCat
    // doubles each, the expected and observed accumulators), statistic y.
    // Continuing after save() and resume() gives the same steps, bit for
    // bit, as a run that was never interrupted.
    void resume(const double* E, const double* O, double y);
    // Writes the current generation of both accumulators to E and O.
    void save(double* E, double* O) const;

    double statistic() const { return y_; }
    double expected(int i) const { return E_[2 * i + gen_]; }
    double observed(int i) const { return O_[2 * i + gen_]; }

private:
    int nCat_;
    const double* p0_;
    double k_;
    double* E_;  // expected accumulator, pairs (generation 0, generation 1)
    double* O_;  // observed accumulator, same layout
    int gen_;    // current generation, 0 or 1
    double y_;
};

}  // namespace dorvik

#endif
