// Restart and step of the category CUSUM chart. The order and grouping of
// every floating-point operation is fixed: with the random stream it makes
// each simulated run length reproducible to the last bit.
#include "category_cusum.h"

namespace dorvik {

namespace {

// Expected increment of category i for one observation: p0[i] itself.
struct OneObservation {
    const double* p;
    double operator()(int i) const { return p[i]; }
};

// Expected increment of category i for a sample of n: n * p[i] (exactly
// p[i] when n = 1), p the chart's p0 or the step's own probabilities.
struct Sample {
    double n;
    const double* p;
    double operator()(int i) const { return n * p[i]; }
};

}  // namespace

CategoryCusum::CategoryCusum(int nCat, const double* p0, double k,
                             double* workspace)
    : nCat_(nCat), p0_(p0), k_(k), E_(workspace),
      O_(workspace + 2 * static_cast<std::size_t>(nCat > 0 ? nCat : 0)),
      gen_(0), y_(0.0), q_(0.0)
{
}

void CategoryCusum::restart()
{
    // Generation 1 needs no clearing: every step writes the next generation
    // of every category before it becomes current.
    gen_ = 0;
    for (int i = 0; i < nCat_; ++i) {
        E_[2 * i] = 0.0;
        O_[2 * i] = 0.0;
    }
    y_ = 0.0;
    q_ = 0.0;
}

void CategoryCusum::resume(const double* E, const double* O, double y)
{
    gen_ = 0;
    for (int i = 0; i < nCat_; ++i) {
        E_[2 * i] = E[i];
        O_[2 * i] = O[i];
    }
    y_ = y;
    q_ = 0.0;
}

void CategoryCusum::save(double* E, double* O) const
{
    for (int i = 0; i < nCat_; ++i) {
        E[i] = E_[2 * i + gen_];
        O[i] = O_[2 * i + gen_];
    }
}

template <class Growth, bool Terms>
inline double CategoryCusum::advance(const int* g, Growth growth,
                                     double* terms)
{
    const int cur = gen_;
    const int nxt = gen_ ^ 1;

    double Q = 0.0;
    for (int i = 0; i < nCat_; ++i) {
        const double e = E_[2 * i + cur];
        const double p = growth(i);
        double t = (O_[2 * i + cur] - e) + static_cast<double>(g[i]);
        t = t - p;
        const double term = (t * t) / (e + p);
        if (Terms) terms[i] = term;
        Q = Q + term;
    }
    q_ = Q;

    // A NaN distance fails this test and yields a NaN statistic, which the
    // caller's y <= h treats as a signal.
    if (Q <= k_) {
        for (int i = 0; i < nCat_; ++i) {
            E_[2 * i + nxt] = 0.0;
            O_[2 * i + nxt] = 0.0;
        }
        y_ = 0.0;
    } else {
        y_ = Q - k_;
        const double r = y_ / Q;
        for (int i = 0; i < nCat_; ++i) {
            E_[2 * i + nxt] = (E_[2 * i + cur] + growth(i)) * r;
            O_[2 * i + nxt] = (static_cast<double>(g[i]) + O_[2 * i + cur]) * r;
        }
    }
    gen_ = nxt;
    return y_;
}

double CategoryCusum::step(const int* g)
{
    return advance<OneObservation, false>(g, OneObservation{p0_}, nullptr);
}

double CategoryCusum::step(const int* g, double n)
{
    return advance<Sample, false>(g, Sample{n, p0_}, nullptr);
}

double CategoryCusum::step(const int* g, double n, double* terms)
{
    return advance<Sample, true>(g, Sample{n, p0_}, terms);
}

double CategoryCusum::step(const int* g, double n, const double* p,
                           double* terms)
{
    return advance<Sample, true>(g, Sample{n, p}, terms);
}

double CategoryCusum::step(const int* g, double n, const double* p)
{
    return advance<Sample, false>(g, Sample{n, p}, nullptr);
}

}  // namespace dorvik
