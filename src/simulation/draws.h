// Draws of the simulation from R's generator, the one implementation shared
// by the getARL entry point and the package's engine (both libraries compile
// this code from the same object).
//
// RngSession keeps R's generator state loaded across draws: loaded before the
// first draw, stored before every interrupt check and on every way out.
// CategoryDraw takes one multinomial draw over d categories from a fixed
// probability vector, written as d counts.
#ifndef DORVIK_DRAWS_H
#define DORVIK_DRAWS_H

#include <cstddef>

namespace dorvik {

class RngSession {
public:
    RngSession() : loaded_(false), work_(0) {}

    // Before a draw: load R's state unless it is loaded already.
    void load();
    // Store R's state if it is loaded (after the last draw, on unwinding).
    void store();
    // After an observation: once the draws since the last check have covered
    // kCheckWork categories (each draw counts its d), the state is stored and
    // R checks for an interrupt (which may jump). A fixed amount of work, so
    // the check comes about as often in time for any number of categories.
    void tick()
    {
        if (work_ >= kCheckWork) {
            work_ = 0;
            checkInterrupt();
        }
    }

    static constexpr long long kCheckWork = 1000000;

private:
    friend class CategoryDraw;
    void checkInterrupt();
    bool loaded_;
    long long work_;
};

// A draw of size 1 takes the same uniforms and gives the same category as
// R's rmultinom(1, prob, d, g), whose arithmetic is fixed by prob: the
// constructor does that arithmetic once (the plan: one threshold test per
// category rmultinom would test), and each draw then only compares
// uniforms. Where that equivalence is not established for this R or this
// vector (see draws.cpp), every draw calls rmultinom itself.
class CategoryDraw {
public:
    // One category's binomial test of rmultinom: a uniform u below q gives
    // rbinom's 0, else u - q below f gives its 1, else (u above the total
    // mass by rounding) a new uniform is drawn. hitBelow: the 0 is the hit
    // (rbinom flips its result for a probability above 1/2).
    struct Test {
        double q, f;
        int category;
        bool hitBelow;
    };

    // Borrows prob (d doubles) for its whole life; the plan lives in R_alloc
    // storage, so the object owns nothing and may be abandoned by a longjmp.
    CategoryDraw(const double* prob, int d);

    // Many plans, what R is running read once: PlanRegime::now() reads it, and
    // CategoryDraw(prob, d, regime, tests) makes prob's plan as
    // CategoryDraw(prob, d) does, its tests in tests (planSize(d) of the
    // caller's storage, which must outlive the draws, as prob must).
    struct PlanRegime {
        int code;
        bool longSums;
        static PlanRegime now();
    };
    static std::size_t planSize(int d) { return d > 1 ? d - 1 : 1; }
    CategoryDraw(const double* prob, int d, PlanRegime regime, Test* tests);

    // One draw of size 1 into g (d counts, one of them 1), state loaded.
    void draw(RngSession& rng, int* g) const;
    // One draw of size n into g (d counts summing to n), state loaded;
    // always through rmultinom.
    void drawSize(RngSession& rng, int n, int* g) const;

    // Whether size-1 draws use the plan (false: they call rmultinom), and
    // the plan's tests in category order.
    bool planned() const { return tests_ != nullptr; }
    int testCount() const { return nTests_; }
    const Test& test(int i) const { return tests_[i]; }

private:
    void plan(int regime, bool longSums, Test* tests);
    int category() const;

    const double* prob_;
    int d_;
    const Test* tests_;  // in category order; nullptr: no plan
    int nTests_;
    int last_;           // the category when no test hits
};

}  // namespace dorvik

#endif
