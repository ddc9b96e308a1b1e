// Draws of the simulation from R's generator, the one implementation shared
// by the getARL entry point and the package's engine (both libraries compile
// this code from the same object).
//
// RngSession keeps R's generator state loaded across draws: loaded before the
// first draw, stored before every interrupt check and on every way out. Under
// Mersenne-Twister and L'Ecuyer-CMRG it draws the uniforms itself, on a copy
// of the state, by an exact replica of R's unif_rand() (see draws.cpp for
// where it is used); under every other kind it calls unif_rand().
// CategoryDraw takes one multinomial draw over d categories from a fixed
// probability vector, written as d counts.
#ifndef DORVIK_DRAWS_H
#define DORVIK_DRAWS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <R_ext/Random.h>

// Inlined into its caller whatever the compiler's estimate (GCC and clang):
// for the few functions of a draw loop whose locals must stay in registers.
#if defined(__GNUC__) || defined(__clang__)
#define DORVIK_ALWAYS_INLINE __attribute__((always_inline))
#else
#define DORVIK_ALWAYS_INLINE
#endif

namespace dorvik {

class RngSession {
public:
    RngSession() : loaded_(false), rOnly_(false), versionChecked_(false),
                   versionFits_(false), kind_(Kind::R), mti_(0), header_(0),
                   work_(0), lnext_(kLecuyerBatch) {}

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
        if (checkDue()) {
            work_ = 0;
            checkInterrupt();
        }
    }
    // Whether the next tick() checks for an interrupt.
    bool checkDue() const { return work_ >= kCheckWork; }

    // One uniform of R's stream, the state loaded: the one unif_rand() would
    // give, from the replica or from unif_rand() itself. Code that draws in
    // a session takes its uniforms here, never from unif_rand() directly,
    // which would not see the session's copy of the state.
    double uniform()
    {
        switch (kind_) {
        case Kind::MersenneTwister: return twister(mti_);
        case Kind::Lecuyer: return lecuyer();
        default: return unif_rand();
        }
    }
    // For draws that R makes itself (rmultinom): the session's copy, if it
    // has one, goes back to R, and from then on the session takes every
    // uniform from unif_rand(). The stream stays the same either way.
    void useR()
    {
        if (!rOnly_) leaveReplica();
    }

    // A stretch of draws from the Mersenne-Twister replica, its position and
    // the work count held in locals (registers) for the stretch instead of
    // in the session. The state is loaded first; unless it is the replica's,
    // returns false and runs nothing. Else runs body(uniform, work), with
    // uniform() the replica's next uniform and work the count tick() reads,
    // which body advances as draws do (each by its d) and leaves for tick()
    // to check after the stretch; stores both back and returns true.
    template <class Body>
    DORVIK_ALWAYS_INLINE bool twisterStretch(Body body)
    {
        load();
        if (kind_ != Kind::MersenneTwister) return false;
        int i = mti_;
        long long work = work_;
        body([this, &i] { return twister(i); }, work);
        mti_ = i;
        work_ = work;
        return true;
    }

    // Which generator the loaded session draws from: 0 unif_rand(), 1 the
    // Mersenne-Twister replica, 2 the L'Ecuyer-CMRG replica.
    int source() const { return static_cast<int>(kind_); }

    static constexpr long long kCheckWork = 1000000;

private:
    friend class CategoryDraw;
    enum class Kind : unsigned char { R = 0, MersenneTwister = 1, Lecuyer = 2 };

    void loadNow();
    void checkInterrupt();
    void leaveReplica();
    int twisterRefill(int mti);

    // R's MT_genrand() and fixup() at R's mti i (advanced), on the words
    // in state_.
    double twister(int& i)
    {
        if (i >= 624) i = twisterRefill(i);
        std::uint32_t y = state_[i++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680U;
        y ^= (y << 15) & 0xefc60000U;
        y ^= y >> 18;
        // fixup(): x = y 2^-32 is exact, so x <= 0 only for y = 0, and
        // 1 - x >= 2^-32 is never <= 0.
        if (y == 0) return 0.5 * 2.328306437080797e-10;
        return static_cast<double>(y) * 2.3283064365386963e-10;
    }
    // R's L'Ecuyer-CMRG uniforms, made kLecuyerBatch at a time. The two
    // components' values are kept in order: lx_[i], ly_[i] for i < 3 are
    // the state the batch started from (R's seeds 0-2 and 3-5), entries
    // i + 3 are those of the batch's uniform i, lu_[i]. After j uniforms of
    // the batch are taken the state R would hold is entries j .. j + 2,
    // so the session can store it exactly at any point; uniforms made but
    // not taken are dropped. lnext_: uniforms of the batch taken
    // (kLecuyerBatch: none left, the state in the last three entries).
    static constexpr int kLecuyerBatch = 128;
    int lecuyerRefill();
    double lecuyer(int& i)
    {
        if (i == kLecuyerBatch) i = lecuyerRefill();
        return lu_[i++];
    }
    double lecuyer() { return lecuyer(lnext_); }
    // take(uniform) with uniform() the loaded session's generator, the
    // replica's position held in locals for the call (so that the uniforms
    // of one draw do not wait on stores of the state).
    template <class Take>
    int withUniforms(Take take)
    {
        switch (kind_) {
        case Kind::MersenneTwister: {
            int i = mti_;
            const int c = take([this, &i] { return twister(i); });
            mti_ = i;
            return c;
        }
        case Kind::Lecuyer: {
            int i = lnext_;
            const int c = take([this, &i] { return lecuyer(i); });
            lnext_ = i;
            return c;
        }
        default:
            return take([] { return unif_rand(); });
        }
    }

    bool loaded_;
    bool rOnly_;           // useR() was called: unif_rand() for good
    bool versionChecked_;  // whether this R was read, and fits the replicas
    bool versionFits_;
    Kind kind_;            // of the loaded state
    int mti_;
    int header_;           // the first entry of .Random.seed (the kinds)
    long long work_;
    std::uint32_t state_[624];
    int lnext_;
    std::uint32_t lx_[kLecuyerBatch + 3], ly_[kLecuyerBatch + 3];
    double lu_[kLecuyerBatch];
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
        const int c = rng.withUniforms([=](auto uniform) {
            return packedCategory(pp, n, last, uniform);
        });
        oneHot(g, d, c);
    }
    // The counts of one observation in category c: d ints, g[c] = 1. For a
    // few categories one store each: the chart reads them at once, and
    // memset's stores of a few bytes do not forward to those reads.
    static void oneHot(int* g, int d, int c)
    {
        if (d <= 16) {
            for (int i = 0; i < d; ++i) g[i] = i == c;
        } else {
            std::memset(g, 0, static_cast<std::size_t>(d) * sizeof(int));
            g[c] = 1;
        }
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

    // One draw of size 1 into g (d counts, one of them 1), state loaded;
    // without a plan through rmultinom (and so RngSession::useR).
    void draw(RngSession& rng, int* g) const
    {
        if (tests_ == nullptr) {
            drawR(rng, g);
            return;
        }
        rng.load();
        rng.work_ += d_ > 1 ? d_ : 1;
        const int c = rng.withUniforms([this](auto uniform) { return category(uniform); });
        oneHot(g, d_, c);
    }
    // One draw of size n into g (d counts summing to n), state loaded;
    // always through rmultinom, so the session leaves its replica for good
    // (RngSession::useR).
    void drawSize(RngSession& rng, int n, int* g) const;

    // The category of a draw of size 1 with a plan (planned()), from the
    // uniforms uniform() gives: draw()'s, for a caller holding the generator
    // (RngSession::twisterStretch), which also counts the draw's work (d,
    // at least 1).
    template <class Uniform>
    int plannedCategory(Uniform uniform) const
    {
        return category(uniform);
    }

    // Whether size-1 draws use the plan (false: they call rmultinom), and
    // the plan's tests in category order.
    bool planned() const { return tests_ != nullptr; }
    int testCount() const { return nTests_; }
    const Test& test(int i) const { return tests_[i]; }

private:
    // A packed plan's category from the uniforms uniform() gives.
    template <class Uniform>
    static int packedCategory(const double* pp, int n, int last, Uniform uniform)
    {
        for (int i = 0; i < n; ++i) {
            double p, q;
            bool hitBelow;
            fromPp(pp[i], &p, &q, &hitBelow);
            // f before the uniform: its division overlaps the draw.
            const double f = fOf(p, q);
            bool hit;
            for (;;) {
                const double u = uniform();
                if (u < q) {
                    hit = hitBelow;
                    break;
                }
                if (u - q < f) {
                    hit = !hitBelow;
                    break;
                }
            }
            if (hit) return i;
        }
        return last;
    }
    // The plan's draw: the first test that hits, in category order.
    template <class Uniform>
    int category(Uniform uniform) const
    {
        for (const Test* t = tests_; t != tests_ + nTests_; ++t) {
            for (;;) {
                const double u = uniform();
                if (u < t->q) {
                    if (t->hitBelow) return t->category;
                    break;
                }
                if (u - t->q < t->f) {
                    if (!t->hitBelow) return t->category;
                    break;
                }
            }
        }
        return last_;
    }
    void drawR(RngSession& rng, int* g) const;  // rmultinom(1, prob, d, g)
    void plan(int regime, bool longSums, Test* tests);

    const double* prob_;
    int d_;
    const Test* tests_;  // in category order; nullptr: no plan
    int nTests_;
    int last_;           // the category when no test hits
};

}  // namespace dorvik

#endif
