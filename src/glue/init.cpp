// Registration of the engine library's .Call routines, each through its
// guard (guard.h); nothing is found by dynamic lookup.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "guard.h"
#include "routines.h"

namespace {

#define ROUTINE(name) dorvik::guardedRoutine<&name>(#name)

const R_CallMethodDef callMethods[] = {
    ROUTINE(dorvik_runs_new),
    ROUTINE(dorvik_runs_schedule),
    ROUTINE(dorvik_runs_continue),
    ROUTINE(dorvik_runs_records),
    ROUTINE(dorvik_runs_observations),
    ROUTINE(dorvik_runs_curve),
    ROUTINE(dorvik_runs_tops),
    ROUTINE(dorvik_runs_at),
    ROUTINE(dorvik_runs_sums),
    ROUTINE(dorvik_curve),
    ROUTINE(dorvik_report_text),
    ROUTINE(dorvik_monitor),
    ROUTINE(dorvik_delay),
    ROUTINE(dorvik_events_to_signal),
    ROUTINE(dorvik_check_interrupt),
    ROUTINE(dorvik_hold_interrupts),
    ROUTINE(dorvik_socket_no_delay),
    ROUTINE(dorvik_runs_events),
    ROUTINE(dorvik_runs_paths),
    ROUTINE(dorvik_curve_merge),
    ROUTINE(dorvik_runs_tails),
    ROUTINE(dorvik_paths_merge),
    {nullptr, nullptr, 0}};

#undef ROUTINE

}  // namespace

extern "C" void R_init_dorvikEngine(DllInfo* dll)
{
    R_registerRoutines(dll, nullptr, callMethods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
