// The functions R calls for the engine's .Call routines. Each routine is a
// plain C++ function (routines.h); init.cpp registers, for each, the
// function Guarded<routine>::call, which runs the routine inside
// catching() (core/caught.h): a C++ exception the routine lets out becomes
// an R error, raised after the routine's frames are gone, so no exception
// reaches R's C frames and no owning C++ object is skipped by R's jump. R
// errors and interrupts raised inside a routine jump as before.
#ifndef DORVIK_GLUE_GUARD_H
#define DORVIK_GLUE_GUARD_H

#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "../core/caught.h"

namespace dorvik {

template <auto Routine>
struct Guarded;

template <class... Args, SEXP (*Routine)(Args...)>
struct Guarded<Routine> {
    static constexpr int nArgs = sizeof...(Args);

    static SEXP call(Args... args)
    {
        Caught caught;
        SEXP out = R_NilValue;
        catching(&caught, [&] { out = Routine(args...); });
        caught.raise();
        return out;
    }
};

// The registration entry of Routine under name, its number of arguments
// taken from its signature.
template <auto Routine>
R_CallMethodDef guardedRoutine(const char* name)
{
    return {name, reinterpret_cast<DL_FUNC>(&Guarded<Routine>::call), Guarded<Routine>::nArgs};
}

// Registers a library's .Call routines, a table of DORVIK_ROUTINE entries
// ended by a null one; nothing of the library is found by dynamic lookup.
inline void registerRoutines(DllInfo* dll, const R_CallMethodDef* routines)
{
    R_registerRoutines(dll, nullptr, routines, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}

}  // namespace dorvik

// The entry of the routine `name` registered under its own name.
#define DORVIK_ROUTINE(name) dorvik::guardedRoutine<&name>(#name)

#endif
