// Benchmark helper, never part of the package library: the session's
// uniforms and size-1 draws on R's generator in a tight loop, so that their
// cost per uniform can be timed on its own. Built by bench/lecuyer.R against
// the draws' sources of a checkout (its src/simulation on the include path),
// once for this checkout and once for a baseline's.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "draws.cpp"

namespace {

struct Loop {
    double n;
    const double* prob;
    int d;
    int* counts;
    double sum;
    dorvik::RngSession rng;
};

SEXP uniforms(void* data)
{
    Loop* l = static_cast<Loop*>(data);
    l->rng.load();
    double s = 0;
    for (double i = 0; i < l->n; ++i) s += l->rng.uniform();
    l->sum = s;
    return R_NilValue;
}

SEXP draws(void* data)
{
    Loop* l = static_cast<Loop*>(data);
    const dorvik::CategoryDraw draw(l->prob, l->d);
    int* g = reinterpret_cast<int*>(R_alloc(l->d, sizeof(int)));
    for (double i = 0; i < l->n; ++i) {
        draw.draw(l->rng, g);
        for (int c = 0; c < l->d; ++c) l->counts[c] += g[c];
        l->rng.tick();
    }
    return R_NilValue;
}

void store(void* data, Rboolean /*jump*/)
{
    static_cast<Loop*>(data)->rng.store();
}

void run(SEXP (*body)(void*), Loop* l)
{
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(body, l, store, l, cont);  // stores on either way out
    UNPROTECT(1);
}

}  // namespace

// n uniforms of the session's generator, their sum into sum.
extern "C" void lecuyer_probe_uniforms(double* n, double* sum)
{
    Loop l{*n, nullptr, 0, nullptr, 0, {}};
    run(uniforms, &l);
    *sum = l.sum;
}

// n draws of size 1 from prob (d categories), the category counts into
// counts, with the interrupt check after each as a run makes it.
extern "C" void lecuyer_probe_draws(double* n, double* prob, int* d, int* counts)
{
    Loop l{*n, prob, *d, counts, 0, {}};
    run(draws, &l);
}
