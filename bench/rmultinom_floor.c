/* Benchmark helper, never part of the package library: the bare cost of the
   draws getARL takes, nDraws calls of rmultinom(1, p, d, g), with the
   generator state loaded once (floorDraws) or around every draw
   (bracketedDraws, for comparison); and the bare cost of the uniforms those
   draws consume, nUniforms calls of unif_rand (floorUniforms). */
#include <R.h>
#include <Rmath.h>

void floorDraws(double *p, int *nCat, double *nDraws)
{
    int *g = (int *) R_alloc(*nCat, sizeof(int));
    long n = (long) *nDraws;
    GetRNGstate();
    for (long i = 0; i < n; i++) rmultinom(1, p, *nCat, g);
    PutRNGstate();
}

void bracketedDraws(double *p, int *nCat, double *nDraws)
{
    int *g = (int *) R_alloc(*nCat, sizeof(int));
    long n = (long) *nDraws;
    for (long i = 0; i < n; i++) {
        GetRNGstate();
        rmultinom(1, p, *nCat, g);
        PutRNGstate();
    }
}

void floorUniforms(double *nUniforms, double *sum)
{
    long n = (long) *nUniforms;
    double s = 0.0;
    GetRNGstate();
    for (long i = 0; i < n; i++) s += unif_rand();
    PutRNGstate();
    *sum = s;
}
