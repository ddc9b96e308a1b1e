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
#include <cstring>
#include <R_ext/Random.h>

namespace dorvik {

class RngSession {
public:
    RngSession() : loaded_(false), work_(0) {}

    // Before a draw: load R's state unless it is loaded already.
    void load()
    {
        if (!loaded_) loadNow();
    }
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
    void loadNow();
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
    // (rbinom flips its result for a probability above 1/2). pp: the
    // probability rbinom was given, from which q, f and hitBelow follow.
    struct Test {
        double q, f, pp;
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

    // The plan packed for a table of many plans: only each test's pp, in
    // pp (planSize(d) doubles), the tests' categories being 0, 1, ... in
    // order. False, and nothing written, where the plan has not that form:
    // no plan, or a category skipped (a zero probability).
    bool pack(double* pp, int* n, int* last) const;
    // The draw of size 1 of a packed plan (n tests) into g, as draw() of the
    // plan it was packed from: each test's q and f computed from its pp as
    // the plan computed them, so the same uniforms give the same category.
    static void drawPacked(RngSession& rng, const double* pp, int n, int last,
                           int d, int* g)
    {
        rng.load();
        rng.work_ += d > 1 ? d : 1;
        int c = last;
        for (int i = 0; i < n; ++i) {
            double p, q;
            bool hitBelow;
            fromPp(pp[i], &p, &q, &hitBelow);
            // f before the uniform: its division overlaps the call.
            const double f = fOf(p, q);
            bool hit;
            for (;;) {
                const double u = unif_rand();
                if (u < q) {
                    hit = hitBelow;
                    break;
                }
                if (u - q < f) {
                    hit = !hitBelow;
                    break;
                }
            }
            if (hit) {
                c = i;
                break;
            }
        }
        std::memset(g, 0, static_cast<std::size_t>(d) * sizeof(int));
        g[c] = 1;
    }
    // rbinom's setup from pp, in its types and order: p = min(pp, 1 - pp),
    // q = 1 - p, and f = q * (g - r) with r = p / q, g = 2r.
    static void fromPp(double pp, double* p, double* q, bool* hitBelow)
    {
        *p = pp < 1. - pp ? pp : 1. - pp;
        *q = 1. - *p;
        *hitBelow = pp > 0.5;
    }
    static double fOf(double p, double q)
    {
        const double r = p / q;
        const double g = r * 2;
        return q * (g / 1 - r);
    }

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
