// Test-only build of the engine's routine guard (src/glue/guard.h): routines
// that throw C++ exceptions of several kinds, or raise an R error, with an
// owning object alive, registered through the guard as the engine registers
// its own. Never part of the package library.
#define R_NO_REMAP
#include <stdexcept>
#include <string>
#include <vector>
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "../../src/core/caught.cpp"
#include "../../src/glue/guard.h"

namespace {

int destroyed = 0;

// Owns heap memory, and counts its destruction.
struct Owner {
    std::string text = std::string(100, 'x');
    ~Owner() { ++destroyed; }
};

// kind 0: returns its argument; 1: std::runtime_error; 2: std::bad_alloc;
// 3: an int; 4: an R error (no owner alive); 5: std::length_error from a
// vector too long to be made. An Owner is alive when an exception is
// thrown.
SEXP probe_throw(SEXP kind)
{
    const int k = Rf_asInteger(kind);
    if (k == 4) Rf_error("an R error from the routine");
    Owner owner;
    switch (k) {
    case 1: throw std::runtime_error("a runtime error from the routine");
    case 2: throw std::bad_alloc();
    case 3: throw 7;
    case 5: {
        std::vector<double> v;
        v.reserve(v.max_size() + 1);
        break;
    }
    default: break;
    }
    return kind;
}

// The Owners destroyed so far.
SEXP probe_destroyed(void)
{
    return Rf_ScalarInteger(destroyed);
}

const R_CallMethodDef callMethods[] = {DORVIK_ROUTINE(probe_throw),
                                       DORVIK_ROUTINE(probe_destroyed), {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_guard_probe(DllInfo* dll)
{
    dorvik::registerRoutines(dll, callMethods);
}
