// Registration of the engine library's .Call routines, each through its
// guard (guard.h); nothing is found by dynamic lookup.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "guard.h"
#include "routines.h"

namespace {

// R reads this table up to the null entry, so a new routine must go in before it. Each entry takes
// its name and argument count from the routine itself: dorvik_delay, with nine SEXP parameters, is
// registered with nArgs 9, and R refuses a .Call that passes another number.
const R_CallMethodDef callMethods[] = {
    DORVIK_ROUTINE(dorvik_runs_new),
    DORVIK_ROUTINE(dorvik_runs_schedule),
    DORVIK_ROUTINE(dorvik_runs_continue),
    DORVIK_ROUTINE(dorvik_runs_records),
    DORVIK_ROUTINE(dorvik_runs_observations),
    DORVIK_ROUTINE(dorvik_runs_curve),
    DORVIK_ROUTINE(dorvik_runs_tops),
    DORVIK_ROUTINE(dorvik_runs_at),
    DORVIK_ROUTINE(dorvik_runs_sums),
    DORVIK_ROUTINE(dorvik_curve),
    DORVIK_ROUTINE(dorvik_report_text),
    DORVIK_ROUTINE(dorvik_monitor),
    DORVIK_ROUTINE(dorvik_delay),
    DORVIK_ROUTINE(dorvik_events_to_signal),
    DORVIK_ROUTINE(dorvik_check_interrupt),
    DORVIK_ROUTINE(dorvik_hold_interrupts),
    DORVIK_ROUTINE(dorvik_socket_no_delay),
    DORVIK_ROUTINE(dorvik_read_reply),
    DORVIK_ROUTINE(dorvik_runs_events),
    DORVIK_ROUTINE(dorvik_runs_paths),
    DORVIK_ROUTINE(dorvik_curve_merge),
    DORVIK_ROUTINE(dorvik_runs_tails),
    DORVIK_ROUTINE(dorvik_paths_merge),
    {nullptr, nullptr, 0}};

}  // namespace

// R finds this function by its name, R_init_ plus the library's name, on loading the library,
// hence the C linkage.
extern "C" void R_init_dorvikEngine(DllInfo* dll)
{
    dorvik::registerRoutines(dll, callMethods);
}
