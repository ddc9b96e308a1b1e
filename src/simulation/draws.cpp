// R's generator behind the simulation's draws: the state bracket and the
// multinomial draws through R's rmultinom.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Utils.h>
#include <Rmath.h>

#include "draws.h"

namespace dorvik {

void RngSession::load()
{
    if (!loaded_) {
        GetRNGstate();
        loaded_ = true;
    }
}

void RngSession::store()
{
    if (loaded_) {
        PutRNGstate();
        loaded_ = false;
    }
}

// R_CheckUserInterrupt may run other R code or jump, so the state is stored
// first and loaded again before the next draw.
void RngSession::checkInterrupt()
{
    store();
    R_CheckUserInterrupt();
}

void CategoryDraw::draw(RngSession& rng, int* g) const
{
    rng.load();
    Rf_rmultinom(1, const_cast<double*>(prob_), d_, g);
}

void CategoryDraw::drawSize(RngSession& rng, int n, int* g) const
{
    rng.load();
    Rf_rmultinom(n, const_cast<double*>(prob_), d_, g);
}

}  // namespace dorvik
