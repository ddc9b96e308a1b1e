// R's generator behind the simulation's draws: the state bracket, and the
// multinomial draws, of size 1 through a plan equivalent to R's rmultinom.
//
// rmultinom(1, prob, K, g), as R 4.0.0 to 4.4 computes it: prob is checked
// (an entry not finite or outside [0, 1]: NA in its count; |sum - 1| > 1e-7:
// an R error), p_tot is the sum of prob left to right in R's LDOUBLE, and for
// k = 0 .. K-2 with prob[k] != 0 it takes pp = (double)(prob[k] / p_tot):
// pp >= 1 (by rounding) hits category k without a uniform, else rbinom(1, pp)
// decides; the first hit ends the draw, a miss subtracts prob[k] from p_tot;
// no hit gives category K-1. rbinom(1, pp) draws by inversion from unif_rand
// alone: p = min(pp, 1 - pp), q = 1 - p, r = p / q, g = 2r, qn = q; u < qn
// gives 0, else u - qn < qn * (g - r) gives 1, else a new uniform; for
// pp > 1/2 the result is flipped. Its cached setup depends on (pp, n) only,
// so skipping calls of it changes nothing. The plan does exactly this
// arithmetic once, in the same types and order, and keeps (q, f) per test.
//
// Exactness rests on IEEE double arithmetic without excess precision or
// value-changing optimisation, on p_tot being summed in the type R sums it
// in, and on R's version:
// - R 4.0.0 to 4.4: the reading above;
// - R 4.5 and later 4.x: rbinom may instead compute qn = exp(log1p(-p)) for
//   p <= 1/4 (a change read in later sources, not run here). The plan is then
//   made only for a vector where both values of qn agree at every test, so
//   that its draws are rmultinom's under either reading; any other vector
//   draws through rmultinom;
// - any other R: every draw calls rmultinom.
// A vector that rmultinom refuses or marks NA, or whose arithmetic leaves the
// reading (a negative pp), draws through rmultinom too, so that R's error and
// NA behaviour stay exactly R's.
//
// The uniforms. Under Mersenne-Twister and L'Ecuyer-CMRG a session draws
// them itself: R's MT_genrand() with fixup(), and R's L'Ecuyer-CMRG step,
// as R 4.x computes them (read in R 4.2's sources; the tests check them
// against unif_rand() draw by draw), on a copy of R's state. The copy is
// taken from .Random.seed once GetRNGstate() has read (and, where it must,
// repaired or created) R's state and PutRNGstate() has written it out; it is
// stored into .Random.seed, and from there into R's own state, on every way
// out and before every interrupt check, so that R sees the state unif_rand()
// would have left. The replica is used only under those two kinds, in R
// 4.x, with a state of R's layout (the Mersenne-Twister's mti, kept in the
// first word, from 1 to INT_MAX); every other kind (user-supplied,
// Knuth-TAOCP, ...), R or state calls unif_rand(). R's normal and sample
// kinds do not touch uniforms. A session that R's own rmultinom draws in (a
// draw without a plan, a sample of size n) goes over to unif_rand() for the
// rest of its life.
#define R_NO_REMAP
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>
#include <Rmath.h>

#include "draws.h"

namespace dorvik {

namespace {

constexpr int kMersenneTwister = 3;  // R's kinds: .Random.seed[1] % 100
constexpr int kLecuyer = 7;
constexpr int kTwisterWords = 624;
constexpr std::uint64_t kLecuyerM1 = 4294967087U;  // 2^32 - 209
constexpr std::uint64_t kLecuyerM2 = 4294944443U;  // 2^32 - 22853

SEXP seedSymbol()
{
    return Rf_install(".Random.seed");
}

// R 4.x runs the replicas' arithmetic (read from the running R, not from
// the headers this was built with).
bool replicaVersion();

}  // namespace

void RngSession::loadNow()
{
    GetRNGstate();
    loaded_ = true;
    kind_ = Kind::R;
    if (rOnly_) return;
    if (!versionChecked_) {
        versionFits_ = replicaVersion();
        versionChecked_ = true;
    }
    if (!versionFits_) return;

    // GetRNGstate() has read .Random.seed (or created a state, if there was
    // none); its header says the kind R now runs, but R may have repaired
    // the state on reading it, so PutRNGstate() writes R's state out first.
    SEXP seeds = Rf_findVarInFrame(R_GlobalEnv, seedSymbol());
    if (TYPEOF(seeds) == INTSXP && XLENGTH(seeds) >= 1) {
        const int kind = INTEGER(seeds)[0] % 100;
        if (kind != kMersenneTwister && kind != kLecuyer) return;
    } else if (seeds != R_UnboundValue) {
        return;
    }
    PutRNGstate();
    seeds = Rf_findVarInFrame(R_GlobalEnv, seedSymbol());
    if (TYPEOF(seeds) != INTSXP || XLENGTH(seeds) < 1) return;
    const int* is = INTEGER(seeds);
    const int kind = is[0] % 100;
    if (kind == kMersenneTwister && XLENGTH(seeds) == 2 + kTwisterWords && is[1] >= 1) {
        header_ = is[0];
        mti_ = is[1];
        for (int j = 0; j < kTwisterWords; ++j) {
            state_[j] = static_cast<std::uint32_t>(is[2 + j]);
        }
        kind_ = Kind::MersenneTwister;
    } else if (kind == kLecuyer && XLENGTH(seeds) == 7) {
        // The replica's arithmetic takes each seed below its modulus, as R
        // keeps them (it reseeds a state outside); any other stays with R.
        for (int j = 0; j < 6; ++j) {
            const std::uint32_t s = static_cast<std::uint32_t>(is[1 + j]);
            if (s >= (j < 3 ? kLecuyerM1 : kLecuyerM2)) return;
        }
        header_ = is[0];
        for (int j = 0; j < 3; ++j) {
            lx_[kLecuyerBatch + j] = static_cast<std::uint32_t>(is[1 + j]);
            ly_[kLecuyerBatch + j] = static_cast<std::uint32_t>(is[4 + j]);
        }
        lnext_ = kLecuyerBatch;
        kind_ = Kind::Lecuyer;
    }
}

void RngSession::store()
{
    if (!loaded_) return;
    loaded_ = false;
    if (kind_ == Kind::R) {
        PutRNGstate();
        return;
    }
    // The copy into .Random.seed, laid out as PutRNGstate() lays out R's
    // state, then into R's own state, as if R had drawn the uniforms.
    const bool twister = kind_ == Kind::MersenneTwister;
    kind_ = Kind::R;
    SEXP seeds = PROTECT(Rf_allocVector(INTSXP, twister ? 2 + kTwisterWords : 7));
    int* is = INTEGER(seeds);
    is[0] = header_;
    if (twister) {
        is[1] = mti_;
        for (int j = 0; j < kTwisterWords; ++j) is[2 + j] = static_cast<int>(state_[j]);
    } else {
        for (int j = 0; j < 3; ++j) {
            is[1 + j] = static_cast<int>(lx_[lnext_ + j]);
            is[4 + j] = static_cast<int>(ly_[lnext_ + j]);
        }
    }
    Rf_defineVar(seedSymbol(), seeds, R_GlobalEnv);
    UNPROTECT(1);
    GetRNGstate();
}

void RngSession::leaveReplica()
{
    rOnly_ = true;
    if (loaded_ && kind_ != Kind::R) {
        store();          // which leaves R's own state loaded
        loaded_ = true;
    }
}

// R_CheckUserInterrupt may run other R code or jump, so the state is stored
// first and loaded again before the next draw.
void RngSession::checkInterrupt()
{
    store();
    R_CheckUserInterrupt();
}

// MT_genrand()'s refill of the 624 words, after MT_sgenrand(4357) where R's
// mti says the state was never seeded (mti = 625); returns the new mti, 0.
int RngSession::twisterRefill(int mti)
{
    constexpr int N = kTwisterWords, M = 397;
    constexpr std::uint32_t upper = 0x80000000U, lower = 0x7fffffffU;
    const std::uint32_t mag01[2] = {0x0U, 0x9908b0dfU};
    std::uint32_t* mt = state_;
    if (mti == N + 1) {
        std::uint32_t seed = 4357;
        for (int i = 0; i < N; ++i) {
            mt[i] = seed & 0xffff0000U;
            seed = 69069 * seed + 1;
            mt[i] |= (seed & 0xffff0000U) >> 16;
            seed = 69069 * seed + 1;
        }
    }
    int kk;
    std::uint32_t y;
    for (kk = 0; kk < N - M; ++kk) {
        y = (mt[kk] & upper) | (mt[kk + 1] & lower);
        mt[kk] = mt[kk + M] ^ (y >> 1) ^ mag01[y & 0x1U];
    }
    for (; kk < N - 1; ++kk) {
        y = (mt[kk] & upper) | (mt[kk + 1] & lower);
        mt[kk] = mt[kk + (M - N)] ^ (y >> 1) ^ mag01[y & 0x1U];
    }
    y = (mt[N - 1] & upper) | (mt[0] & lower);
    mt[N - 1] = mt[M - 1] ^ (y >> 1) ^ mag01[y & 0x1U];
    return 0;
}

namespace {

// A step of v mod m for m = 2^32 - c: (v / 2^32) c + v mod 2^32, which
// has v's remainder (2^32 = c mod m) and is below (v / 2^32 + 1) 2^32.
template <std::uint64_t c>
inline std::uint64_t fold(std::uint64_t v)
{
    return (v >> 32) * c + (v & 0xffffffffU);
}

// t mod m for t < 2m.
inline std::uint64_t belowOnce(std::uint64_t t, std::uint64_t m)
{
    return t >= m ? t - m : t;
}

}  // namespace

// The next kLecuyerBatch uniforms of R's L'Ecuyer-CMRG from the state in the
// last three entries of lx_ and ly_; returns 0, the batch's uniforms taken.
// R's step, on seeds below the moduli, is
//   x_n = (1403580 x_{n-2} - 810728 x_{n-3}) mod m1,
//   y_n = (527612 y_{n-1} - 1370589 y_{n-3}) mod m2,
//   u_n = (x_n > y_n ? x_n - y_n : x_n - y_n + m1) 2.328306549295727688e-10,
// each remainder in [0, m). Here a negative term -a v is taken as a (m - v),
// congruent to it, so the arithmetic is unsigned and without branches, and
// the uniforms come two at a time: y_{n+1} is computed from y_{n-1},
// y_{n-2}, y_{n-3} with the coefficients of the recurrence applied twice
// (reduced mod m2), so that each pair waits on the pair before it rather
// than each uniform on the one before. Every remainder is the exact one, so
// the values and the uniforms are R's.
int RngSession::lecuyerRefill()
{
    constexpr std::uint64_t m1 = kLecuyerM1, m2 = kLecuyerM2;
    constexpr std::uint64_t a12 = 1403580, a13n = 810728, a21 = 527612,
                            a23n = 1370589;
    // y_{n+1} = b1 y_{n-1} + b2 y_{n-2} + b3 y_{n-3} (mod m2).
    constexpr std::uint64_t b1 = a21 * a21 % m2, b2 = m2 - a23n,
                            b3 = m2 - a21 * a23n % m2;
    constexpr double norm = 2.328306549295727688e-10;
    static_assert(kLecuyerBatch % 2 == 0, "uniforms come in pairs");
    std::uint32_t* x = lx_;
    std::uint32_t* y = ly_;
    for (int j = 0; j < 3; ++j) {
        x[j] = x[kLecuyerBatch + j];
        y[j] = y[kLecuyerBatch + j];
    }
    // x - y + (m1 if x <= y), the uniform's integer, in (0, m1].
    auto uniform = [](std::uint64_t xn, std::uint64_t yn) {
        std::int64_t d = static_cast<std::int64_t>(xn) - static_cast<std::int64_t>(yn);
        d += static_cast<std::int64_t>(m1) & ((d - 1) >> 63);
        return static_cast<double>(d) * norm;
    };
    for (int i = 0; i < kLecuyerBatch; i += 2) {
        // Below 2^54: one fold leaves less than 2 m1.
        const std::uint64_t x3 =
            belowOnce(fold<209>(a12 * x[i + 1] + a13n * (m1 - x[i])), m1);
        const std::uint64_t x4 =
            belowOnce(fold<209>(a12 * x[i + 2] + a13n * (m1 - x[i + 1])), m1);
        x[i + 3] = static_cast<std::uint32_t>(x3);
        x[i + 4] = static_cast<std::uint32_t>(x4);
        const std::uint64_t y0 = y[i], y1 = y[i + 1], y2 = y[i + 2];
        // Each product below 2^64; each folded below 2^46.5.
        const std::uint64_t y3 = (a21 * y2 + a23n * (m2 - y0)) % m2;
        const std::uint64_t y4 =
            (fold<22853>(b1 * y2) + fold<22853>(b2 * y1) + fold<22853>(b3 * y0)) % m2;
        y[i + 3] = static_cast<std::uint32_t>(y3);
        y[i + 4] = static_cast<std::uint32_t>(y4);
        lu_[i] = uniform(x3, y3);
        lu_[i + 1] = uniform(x4, y4);
    }
    return 0;
}

namespace {

// How a plan may be made in this process.
enum class Regime {
    None,             // no plan: every draw calls rmultinom
    Verified,         // R 4.0.0 to 4.4
    EitherQn          // later R 4.x: only vectors on which both qn agree
};

enum class Sums { Double, LongDouble };

// The element `name` of the named list `list`, or R_NilValue.
SEXP listElement(SEXP list, const char* name)
{
    if (TYPEOF(list) != VECSXP) return R_NilValue;
    SEXP names = Rf_getAttrib(list, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) return R_NilValue;
    for (R_xlen_t i = 0; i < XLENGTH(list); ++i) {
        if (std::strcmp(CHAR(STRING_ELT(names, i)), name) == 0) {
            return VECTOR_ELT(list, i);
        }
    }
    return R_NilValue;
}

// A variable of the base environment, forced if it is still a promise.
SEXP baseVariable(const char* name)
{
    SEXP value = Rf_findVarInFrame(R_BaseEnv, Rf_install(name));
    if (TYPEOF(value) == PROMSXP) value = Rf_eval(value, R_BaseEnv);
    return value;
}

int leadingNumber(SEXP s)
{
    if (TYPEOF(s) != STRSXP || XLENGTH(s) < 1) return -1;
    return static_cast<int>(std::strtol(CHAR(STRING_ELT(s, 0)), nullptr, 10));
}

bool replicaVersion()
{
    return leadingNumber(listElement(baseVariable("R.version"), "major")) == 4;
}

// The running R decides (not the headers this was built with): its version
// from R.version, the type of rmultinom's sum from .Machine, which lists a
// long double only when R was built with one.
Regime regime(Sums* sums)
{
#if defined(__FAST_MATH__) || __FINITE_MATH_ONLY__ || !defined(FLT_EVAL_METHOD) || \
    FLT_EVAL_METHOD != 0
    (void) sums;
    return Regime::None;
#else
    SEXP version = baseVariable("R.version");
    const int major = leadingNumber(listElement(version, "major"));
    const int minor = leadingNumber(listElement(version, "minor"));
    if (major != 4) return Regime::None;

    SEXP machine = baseVariable(".Machine");
    SEXP size = listElement(machine, "sizeof.longdouble");
    SEXP digits = listElement(machine, "longdouble.digits");
    if (TYPEOF(size) == INTSXP && XLENGTH(size) == 1 && INTEGER(size)[0] > 0) {
        if (TYPEOF(digits) != INTSXP || XLENGTH(digits) != 1 ||
            INTEGER(digits)[0] != LDBL_MANT_DIG) {
            return Regime::None;  // R's long double is not this one
        }
        *sums = Sums::LongDouble;
    } else {
        *sums = Sums::Double;     // R built without long double: LDOUBLE is double
    }
    return minor <= 4 ? Regime::Verified : Regime::EitherQn;
#endif
}

// rmultinom's checks and arithmetic for size 1, summing in Sum: fills tests
// and *last and returns the number of tests, or -1 where rmultinom would
// refuse prob, mark it NA or leave the reading.
template <typename Sum>
int makePlan(const double* prob, int d, Regime regime,
             CategoryDraw::Test* tests, int* last)
{
    Sum pTot = 0.;
    for (int k = 0; k < d; ++k) {
        const double pp = prob[k];
        if (!std::isfinite(pp) || pp < 0. || pp > 1.) return -1;
        pTot += pp;
    }
    if (std::fabs(static_cast<double>(pTot - 1.)) > 1e-7) return -1;

    int n = 0;
    for (int k = 0; k < d - 1; ++k) {
        if (prob[k] != 0.) {
            const double pp = static_cast<double>(prob[k] / pTot);
            if (!(pp < 1.)) {     // certain: no uniform, later ones unreachable
                *last = k;
                return n;
            }
            if (!(pp > 0.)) return -1;
            double p, q;
            bool hitBelow;
            CategoryDraw::fromPp(pp, &p, &q, &hitBelow);
            if (regime == Regime::EitherQn && !(p > 0.25) &&
                std::exp(std::log1p(-p)) != q) {
                return -1;
            }
            tests[n].q = q;
            tests[n].f = CategoryDraw::fOf(p, q);
            tests[n].pp = pp;
            tests[n].category = k;
            tests[n].hitBelow = hitBelow;
            ++n;
        }
        pTot -= prob[k];
    }
    *last = d - 1;
    return n;
}

}  // namespace

CategoryDraw::CategoryDraw(const double* prob, int d)
    : prob_(prob), d_(d), tests_(nullptr), nTests_(0), last_(0)
{
    Sums sums = Sums::Double;
    const Regime r = d >= 1 ? regime(&sums) : Regime::None;
    if (r == Regime::None) return;
    plan(static_cast<int>(r), sums == Sums::LongDouble,
         reinterpret_cast<Test*>(R_alloc(planSize(d), sizeof(Test))));
}

CategoryDraw::PlanRegime CategoryDraw::PlanRegime::now()
{
    Sums sums = Sums::Double;
    const Regime r = regime(&sums);
    return PlanRegime{static_cast<int>(r), sums == Sums::LongDouble};
}

CategoryDraw::CategoryDraw(const double* prob, int d, PlanRegime how,
                           Test* tests)
    : prob_(prob), d_(d), tests_(nullptr), nTests_(0), last_(0)
{
    if (d >= 1) plan(how.code, how.longSums, tests);
}

// The plan of prob_ into tests (planSize(d_) of them), for this regime.
void CategoryDraw::plan(int regimeCode, bool longSums, Test* tests)
{
    const Regime r = static_cast<Regime>(regimeCode);
    if (r == Regime::None) return;
    const int n = longSums
                      ? makePlan<long double>(prob_, d_, r, tests, &last_)
                      : makePlan<double>(prob_, d_, r, tests, &last_);
    if (n < 0) return;
    tests_ = tests;
    nTests_ = n;
}

bool CategoryDraw::pack(double* pp, int* n, int* last) const
{
    if (tests_ == nullptr) return false;
    for (int i = 0; i < nTests_; ++i) {
        if (tests_[i].category != i) return false;
    }
    for (int i = 0; i < nTests_; ++i) pp[i] = tests_[i].pp;
    *n = nTests_;
    *last = last_;
    return true;
}

void CategoryDraw::drawR(RngSession& rng, int* g) const
{
    rng.useR();
    rng.load();
    rng.work_ += d_ > 1 ? d_ : 1;
    Rf_rmultinom(1, const_cast<double*>(prob_), d_, g);
}

void CategoryDraw::drawSize(RngSession& rng, int n, int* g) const
{
    rng.useR();
    rng.load();
    rng.work_ += d_ > 1 ? d_ : 1;
    Rf_rmultinom(n, const_cast<double*>(prob_), d_, g);
}

}  // namespace dorvik
