// The .Call routines of the cycle estimator (cycles.h): the pilot's ladder
// and a batch of replicates on a ladder, on R's generator (loaded once,
// stored on every way out). The model is a run set (dorvik_runs_new with
// tau 0), whose p1 (or its case mix's profiles from the change on) is the
// law drawn and whose p0 the chart's reference. All working storage is
// R_alloc's and the results R's own vectors, so an R error or interrupt in
// a draw leaves nothing owned behind.
#define R_NO_REMAP
#include <cmath>
#include <R.h>
#include <Rinternals.h>

#include "../chart/category_cusum.h"
#include "../core/cycles.h"
#include "r_list.h"
#include "routines.h"
#include "../core/run_set.h"

namespace {

void* rAlloc(std::size_t bytes)
{
    return R_alloc(bytes > 0 ? bytes : 1, 1);
}

struct Batch {
    const dorvik::CycleModel* model;
    dorvik::CategoryCusum* chart;
    const double* levels;
    int J;
    double top;
    const double* grid;
    int G, N0, N, nRep;
    double *L, *p, *steps;
    int* passed;
    dorvik::RngSession rng;
};

SEXP runBatch(void* data)
{
    Batch* b = static_cast<Batch*>(data);
    for (int r = 0; r < b->nRep; ++r) {
        // Each replicate's scratch is freed when the next begins.
        const void* vmax = vmaxget();
        dorvik::CycleOut out{b->L + static_cast<std::size_t>(r) * b->G,
                             b->p + static_cast<std::size_t>(r) * b->G,
                             b->passed + static_cast<std::size_t>(r) * (b->J + 1), 0};
        dorvik::cycleReplicate(*b->model, b->rng, *b->chart, b->levels, b->J, b->top, b->grid,
                               b->G, b->N0, b->N, rAlloc, out);
        b->steps[r] = out.steps;
        vmaxset(vmax);
    }
    return R_NilValue;
}

void storeRng(void* data, Rboolean)
{
    static_cast<Batch*>(data)->rng.store();
}

struct Pilot {
    const dorvik::CycleModel* model;
    dorvik::CategoryCusum* chart;
    int N, maxStages, J;
    double rho, stopARL, hStop, c0;
    dorvik::PilotOut out;
    dorvik::RngSession rng;
};

SEXP runPilot(void* data)
{
    Pilot* p = static_cast<Pilot*>(data);
    p->J = dorvik::cyclePilot(*p->model, p->rng, *p->chart, p->N, p->rho, p->stopARL,
                              p->hStop, p->c0, p->maxStages, rAlloc, p->out);
    return R_NilValue;
}

void storePilotRng(void* data, Rboolean)
{
    static_cast<Pilot*>(data)->rng.store();
}

dorvik::RunSet* modelOf(SEXP ptr)
{
    dorvik::RunSet* rs = dorvik::runSet(ptr);
    if (rs->tau != 0 || rs->nPeriods > 0)
        Rf_error("the cycles' model is a run set with tau = 0 and no schedule");
    return rs;
}

int wholeArg(SEXP x, const char* what, int lower)
{
    if (TYPEOF(x) != INTSXP || XLENGTH(x) != 1 || INTEGER(x)[0] == NA_INTEGER ||
        INTEGER(x)[0] < lower)
        Rf_error("'%s' must be an integer >= %d", what, lower);
    return INTEGER(x)[0];
}

double numberArg(SEXP x, const char* what)
{
    if (TYPEOF(x) != REALSXP || XLENGTH(x) != 1 || std::isnan(REAL(x)[0]))
        Rf_error("'%s' must be a number", what);
    return REAL(x)[0];
}

}  // namespace

// nRep replicates on the ladder `levels` (ascending, below top) with N0
// cycles and N states per stage, at the points of `grid` (ascending, in
// [0, top]): list(L, p, passed, steps), L and p G x nRep, passed
// (J + 1) x nRep, steps nRep.
SEXP dorvik_cycles_run(SEXP ptr, SEXP levels, SEXP top, SEXP grid, SEXP N0,
                                  SEXP N, SEXP nRep)
{
    dorvik::RunSet* rs = modelOf(ptr);
    if (TYPEOF(levels) != REALSXP || TYPEOF(grid) != REALSXP || XLENGTH(grid) < 1 ||
        XLENGTH(grid) > INT_MAX / 2 || XLENGTH(levels) > 100000)
        Rf_error("'levels' and 'grid' must be double vectors");
    const double t = numberArg(top, "top");
    const int J = static_cast<int>(XLENGTH(levels)), G = static_cast<int>(XLENGTH(grid));
    const double* lv = REAL(levels);
    for (int j = 0; j < J; ++j)
        if (!(lv[j] >= 0) || !(lv[j] < t) || (j > 0 && !(lv[j] > lv[j - 1])))
            Rf_error("'levels' must ascend from 0 and stay below 'top'");
    const double* gr = REAL(grid);
    for (int i = 0; i < G; ++i)
        if (!(gr[i] >= 0) || !(gr[i] <= t) || (i > 0 && !(gr[i] > gr[i - 1])))
            Rf_error("'grid' must ascend in [0, top]");
    const int n0 = wholeArg(N0, "N0", 1), n = wholeArg(N, "N", 1),
              reps = wholeArg(nRep, "nRep", 0);
    static const char* const names[] = {"L", "p", "passed", "steps"};
    SEXP res = PROTECT(dorvik::namedList(names, 4));
    SET_VECTOR_ELT(res, 0, Rf_allocMatrix(REALSXP, G, reps));
    SET_VECTOR_ELT(res, 1, Rf_allocMatrix(REALSXP, G, reps));
    SET_VECTOR_ELT(res, 2, Rf_allocMatrix(INTSXP, J + 1, reps));
    SET_VECTOR_ELT(res, 3, Rf_allocVector(REALSXP, reps));
    double* work = reinterpret_cast<double*>(
        R_alloc(dorvik::CategoryCusum::workspaceSize(rs->d) + 1, sizeof(double)));
    dorvik::CategoryCusum chart(rs->d, rs->p0.data(), rs->k, work);
    const dorvik::CycleModel model(*rs);
    Batch b{&model, &chart, lv, J, t, gr, G, n0, n, reps,
            REAL(VECTOR_ELT(res, 0)), REAL(VECTOR_ELT(res, 1)), REAL(VECTOR_ELT(res, 3)),
            INTEGER(VECTOR_ELT(res, 2)), {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(runBatch, &b, storeRng, &b, cont);
    UNPROTECT(2);
    return res;
}

// The pilot's ladder from N states per stage (see cyclePilot):
// list(levels, arl, top, topARL, stalled, steps).
SEXP dorvik_cycles_pilot(SEXP ptr, SEXP N, SEXP rho, SEXP stopARL, SEXP hStop,
                                    SEXP c0, SEXP maxStages)
{
    dorvik::RunSet* rs = modelOf(ptr);
    const int n = wholeArg(N, "N", 2), most = wholeArg(maxStages, "maxStages", 1);
    const double r = numberArg(rho, "rho"), stop = numberArg(stopARL, "stopARL"),
                 hs = numberArg(hStop, "hStop"), c = numberArg(c0, "c0");
    if (!(r > 0 && r < 1)) Rf_error("'rho' must be in (0, 1)");
    if (!(hs > 0) || !(c > 0)) Rf_error("'hStop' and 'c0' must be positive");
    double* levels = reinterpret_cast<double*>(R_alloc(most, sizeof(double)));
    double* arl = reinterpret_cast<double*>(R_alloc(most, sizeof(double)));
    double* work = reinterpret_cast<double*>(
        R_alloc(dorvik::CategoryCusum::workspaceSize(rs->d) + 1, sizeof(double)));
    dorvik::CategoryCusum chart(rs->d, rs->p0.data(), rs->k, work);
    const dorvik::CycleModel model(*rs);
    Pilot p{&model, &chart, n, most, 0, r, stop, hs, c, {levels, arl, 0, 0, 0, false}, {}};
    SEXP cont = PROTECT(R_MakeUnwindCont());
    R_UnwindProtect(runPilot, &p, storePilotRng, &p, cont);
    static const char* const names[] = {"levels", "arl", "top", "topARL", "stalled", "steps"};
    SEXP res = PROTECT(dorvik::namedList(names, 6));
    SEXP L = Rf_allocVector(REALSXP, p.J);
    SET_VECTOR_ELT(res, 0, L);
    SEXP A = Rf_allocVector(REALSXP, p.J);
    SET_VECTOR_ELT(res, 1, A);
    for (int j = 0; j < p.J; ++j) {
        REAL(L)[j] = levels[j];
        REAL(A)[j] = arl[j];
    }
    SET_VECTOR_ELT(res, 2, Rf_ScalarReal(p.out.top));
    SET_VECTOR_ELT(res, 3, Rf_ScalarReal(p.out.topARL));
    SET_VECTOR_ELT(res, 4, Rf_ScalarLogical(p.out.stalled));
    SET_VECTOR_ELT(res, 5, Rf_ScalarReal(p.out.steps));
    UNPROTECT(2);
    return res;
}
