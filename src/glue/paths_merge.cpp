// The runs' paths of a run set held in parts (the chunks of a clustered run
// set, on its workers) without fetching all their records: a part's events
// (dorvik_runs_events) hold each of its records below the part's hEnd with
// the record's time (`from`), and its tails (dorvik_runs_tails) the records
// at or above that hEnd. A run's levels rise along its records, so bucketed
// by run, events first, they are each run's records in time order: the
// paths dorvik_runs_paths gives, for all parts at once. Scratch memory from
// R_alloc.
#define R_NO_REMAP
#include <algorithm>
#include <climits>
#include <R.h>
#include <Rinternals.h>

#include "r_list.h"
#include "routines.h"
#include "../core/run_set.h"

// The records at or above hEnd of every run of sets (a list of run sets;
// offsets: the runs before each in the whole set), runs in order, each
// run's in time order: list(level, time, run), runs numbered from 1.
SEXP dorvik_runs_tails(SEXP sets, SEXP offsets, SEXP hEnd)
{
    if (TYPEOF(sets) != VECSXP || TYPEOF(offsets) != INTSXP ||
        XLENGTH(offsets) != XLENGTH(sets) || TYPEOF(hEnd) != REALSXP ||
        XLENGTH(hEnd) != 1)
        Rf_error("'sets' must be a list of run sets, 'offsets' integers, one each, and 'hEnd' a double");
    const double from = REAL(hEnd)[0];
    const R_xlen_t nSets = XLENGTH(sets);
    R_xlen_t n = 0;
    for (R_xlen_t k = 0; k < nSets; ++k) {
        const dorvik::RunSet& r = *dorvik::runSet(VECTOR_ELT(sets, k));
        if (INTEGER(offsets)[k] == NA_INTEGER || INTEGER(offsets)[k] < 0)
            Rf_error("'offsets' must be integers >= 0");
        if (INTEGER(offsets)[k] > INT_MAX - r.nRep)
            Rf_error("the runs of the sets number more than %d", INT_MAX);
        for (int i = 0; i < r.nRep; ++i)
            for (int j = r.first[i]; j >= 0; j = r.next[j]) n += !(r.level[j] < from);
    }
    const char* names[] = {"level", "time", "run"};
    SEXP out = PROTECT(dorvik::levelTimesList(names, n, n));
    double* level = REAL(VECTOR_ELT(out, 0));
    int* time = INTEGER(VECTOR_ELT(out, 1));
    int* run = INTEGER(VECTOR_ELT(out, 2));
    R_xlen_t at = 0;
    for (R_xlen_t k = 0; k < nSets; ++k) {
        const dorvik::RunSet& r = *dorvik::runSet(VECTOR_ELT(sets, k));
        const int off = INTEGER(offsets)[k];
        for (int i = 0; i < r.nRep; ++i)
            for (int j = r.first[i]; j >= 0; j = r.next[j])
                if (!(r.level[j] < from)) {
                    level[at] = r.level[j];
                    time[at] = r.time[j];
                    run[at] = off + i + 1;
                    ++at;
                }
    }
    UNPROTECT(1);
    return out;
}

// The paths of nRep runs from parts (dorvik_runs_events results of all
// runs) and tails (dorvik_runs_tails of the same parts at their hEnd, one
// each): list(level, time, count), as dorvik_runs_paths.
SEXP dorvik_paths_merge(SEXP parts, SEXP tails, SEXP nRep)
{
    const int N = Rf_asInteger(nRep);
    if (N == NA_INTEGER || N < 1) Rf_error("'nRep' must be >= 1");
    if (TYPEOF(parts) != VECSXP || TYPEOF(tails) != VECSXP ||
        XLENGTH(tails) != XLENGTH(parts))
        Rf_error("'parts' and 'tails' must be lists, one tail per part");
    const R_xlen_t nParts = XLENGTH(parts);
    // The columns used of each: level, time (events: `from`) and run.
    const auto column = [](SEXP x, int i, SEXPTYPE type, R_xlen_t len) {
        SEXP v = VECTOR_ELT(x, i);
        if (TYPEOF(v) != type || (len >= 0 && XLENGTH(v) != len))
            Rf_error("the parts' events or tails are not those of run sets");
        return v;
    };
    const int evRun = 3, evFrom = 1, tlRun = 2, tlTime = 1;
    int* count = reinterpret_cast<int*>(R_alloc(N, sizeof(int)));
    std::fill(count, count + N, 0);
    R_xlen_t total = 0;
    for (R_xlen_t k = 0; k < 2 * nParts; ++k) {
        const bool tail = k >= nParts;
        SEXP x = VECTOR_ELT(tail ? tails : parts, tail ? k - nParts : k);
        if (TYPEOF(x) != VECSXP || XLENGTH(x) < 3)
            Rf_error("the parts' events or tails are not those of run sets");
        const R_xlen_t m = XLENGTH(column(x, 0, REALSXP, -1));
        column(x, tail ? tlTime : evFrom, INTSXP, m);
        const int* run = INTEGER(column(x, tail ? tlRun : evRun, INTSXP, m));
        for (R_xlen_t i = 0; i < m; ++i) {
            if (run[i] < 1 || run[i] > N) Rf_error("a record names run %d of %d", run[i], N);
            ++count[run[i] - 1];
        }
        total += m;
    }
    // Where each run's next record goes.
    R_xlen_t* at = reinterpret_cast<R_xlen_t*>(R_alloc(N, sizeof(R_xlen_t)));
    R_xlen_t start = 0;
    for (int i = 0; i < N; ++i) {
        if (count[i] == 0) Rf_error("run %d has no record", i + 1);
        at[i] = start;
        start += count[i];
    }
    const char* names[] = {"level", "time", "count"};
    SEXP out = PROTECT(dorvik::levelTimesList(names, total, N));
    double* level = REAL(VECTOR_ELT(out, 0));
    int* time = INTEGER(VECTOR_ELT(out, 1));
    std::copy(count, count + N, INTEGER(VECTOR_ELT(out, 2)));
    for (R_xlen_t k = 0; k < 2 * nParts; ++k) {
        const bool tail = k >= nParts;
        SEXP x = VECTOR_ELT(tail ? tails : parts, tail ? k - nParts : k);
        const double* L = REAL(VECTOR_ELT(x, 0));
        const int* t = INTEGER(VECTOR_ELT(x, tail ? tlTime : evFrom));
        const int* run = INTEGER(VECTOR_ELT(x, tail ? tlRun : evRun));
        const R_xlen_t m = XLENGTH(VECTOR_ELT(x, 0));
        for (R_xlen_t i = 0; i < m; ++i) {
            const R_xlen_t j = at[run[i] - 1]++;
            level[j] = L[i];
            time[j] = t[i];
        }
    }
    UNPROTECT(1);
    return out;
}
