// Test-only build of the draws: a scripted uniform generator for R's
// "user-supplied" kind (R finds user_unif_rand in this library) and .C entry
// points that draw through CategoryDraw or through R's rmultinom, so the
// tests can compare the two draw by draw and uniform by uniform, and entry
// points that take uniforms through a session (stored and loaded again, sent
// over to unif_rand(), stopped by an error or a user's interrupt) or through
// unif_rand() alone. Never part of the package library.
#include <csignal>
#include <cstddef>
#include <vector>

#include "../../src/simulation/draws.cpp"

namespace {

std::vector<double> script;
std::size_t taken = 0;  // uniforms handed out since the script was set
double current;

}  // namespace

// R's user-supplied generator: the scripted uniforms in order, then 0.5 for
// ever. Returned unchanged by unif_rand, so 0, 1 and beyond are possible.
extern "C" double* user_unif_rand()
{
    current = taken < script.size() ? script[taken] : 0.5;
    ++taken;
    return &current;
}

extern "C" void draw_probe_script(double* u, int* n)
{
    script.assign(u, u + *n);
    taken = 0;
}

// nDraws draws of size 1 from prob (nCat doubles) between one load and one
// store of the generator state, through CategoryDraw (viaPlan = 1) or R's
// rmultinom (viaPlan = 0): the counts into g (nCat x nDraws), the uniforms
// each draw took from the script into used; planned: whether CategoryDraw
// made its plan.
extern "C" void draw_probe_draws(double* prob, int* nCat, int* nDraws,
                                 int* viaPlan, int* g, int* used,
                                 int* planned)
{
    const int d = *nCat;
    const dorvik::CategoryDraw draw(prob, d);
    *planned = draw.planned();
    dorvik::RngSession rng;
    for (int i = 0; i < *nDraws; ++i) {
        const std::size_t before = taken;
        int* gi = g + static_cast<std::size_t>(i) * d;
        if (*viaPlan) {
            draw.draw(rng, gi);
        } else {
            rng.useR();  // R draws: the session must not keep a copy
            rng.load();
            Rf_rmultinom(1, prob, d, gi);
        }
        used[i] = static_cast<int>(taken - before);
    }
    rng.store();
}

// The plan's tests for prob: their number into nTests, then per test its
// thresholds q and f, its category (from 0) and whether a uniform below q
// hits.
extern "C" void draw_probe_tests(double* prob, int* nCat, int* nTests,
                                 double* q, double* f, int* category,
                                 int* hitBelow)
{
    const dorvik::CategoryDraw draw(prob, *nCat);
    *nTests = draw.testCount();
    for (int i = 0; i < *nTests; ++i) {
        const dorvik::CategoryDraw::Test& t = draw.test(i);
        q[i] = t.q;
        f[i] = t.f;
        category[i] = t.category;
        hitBelow[i] = t.hitBelow;
    }
}

namespace {

struct UniformRun {
    int n, every, useRAt, errorAt;
    double* u;
    int* source;
    dorvik::RngSession rng;
};

SEXP takeUniforms(void* data)
{
    UniformRun* r = static_cast<UniformRun*>(data);
    r->rng.load();
    *r->source = r->rng.source();
    for (int i = 0; i < r->n; ++i) {
        if (i == r->errorAt) Rf_error("probe error after %d uniforms", i);
        if (i == r->useRAt) r->rng.useR();
        if (r->every > 0 && i > 0 && i % r->every == 0) r->rng.store();
        r->rng.load();
        r->u[i] = r->rng.uniform();
    }
    return R_NilValue;
}

void storeUniforms(void* data, Rboolean /*jump*/)
{
    static_cast<UniformRun*>(data)->rng.store();
}

}  // namespace

// n uniforms of R's stream into u: through a session (viaSession = 1) or
// through unif_rand() between one GetRNGstate() and one PutRNGstate()
// (viaSession = 0). For a session: every > 0 stores the state and loads it
// again after every `every` uniforms, as an interrupt check does; useRAt >= 0
// sends it over to unif_rand() before uniform useRAt (0-based); errorAt >= 0
// raises an R error before uniform errorAt, the state being stored on the
// way out as the package's callers store it; source: the generator its first
// load (taken even for n = 0) chose (0 unif_rand(), 1 and 2 the replicas).
extern "C" void draw_probe_uniforms(int* n, int* viaSession, int* every,
                                    int* useRAt, int* errorAt, double* u,
                                    int* source)
{
    if (!*viaSession) {
        GetRNGstate();
        for (int i = 0; i < *n; ++i) u[i] = unif_rand();
        PutRNGstate();
        *source = 0;
        return;
    }
    UniformRun r{*n, *every, *useRAt, *errorAt, u, source, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(takeUniforms, &r, storeUniforms, &r, cont);
    UNPROTECT(1);
}

namespace {

struct InterruptedRun {
    int n, at;
    double* u;
    dorvik::RngSession rng;
};

SEXP takeUntilInterrupt(void* data)
{
    InterruptedRun* r = static_cast<InterruptedRun*>(data);
    for (int i = 0; i < r->n; ++i) {
        if (i == r->at) {
            // A user's interrupt pending at the session's check: the state
            // stored, then R's check, which jumps.
            std::raise(SIGINT);
            r->rng.store();
            R_CheckUserInterrupt();
        }
        r->rng.load();
        r->u[i] = r->rng.uniform();
    }
    return R_NilValue;
}

void storeInterrupted(void* data, Rboolean /*jump*/)
{
    static_cast<InterruptedRun*>(data)->rng.store();
}

}  // namespace

// n uniforms of R's stream through a session into u, interrupted by the user
// before uniform `at` (0-based) as the session's interrupt check meets it:
// R's interrupt condition then ends the call, with .Random.seed as stored.
// at outside 0 .. n - 1: no interrupt.
extern "C" void draw_probe_interrupted(int* n, int* at, double* u)
{
    InterruptedRun r{*n, *at, u, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(takeUntilInterrupt, &r, storeInterrupted, &r, cont);
    UNPROTECT(1);
}
