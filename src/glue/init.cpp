// Registration of the engine library's .Call routines; nothing is found by
// dynamic lookup.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "routines.h"

namespace {

const R_CallMethodDef callMethods[] = {
    {"dorvik_runs_new", reinterpret_cast<DL_FUNC>(&dorvik_runs_new), 8},
    {"dorvik_runs_schedule", reinterpret_cast<DL_FUNC>(&dorvik_runs_schedule), 3},
    {"dorvik_runs_continue", reinterpret_cast<DL_FUNC>(&dorvik_runs_continue), 3},
    {"dorvik_runs_records", reinterpret_cast<DL_FUNC>(&dorvik_runs_records), 2},
    {"dorvik_runs_observations", reinterpret_cast<DL_FUNC>(&dorvik_runs_observations), 1},
    {"dorvik_runs_curve", reinterpret_cast<DL_FUNC>(&dorvik_runs_curve), 4},
    {"dorvik_runs_tops", reinterpret_cast<DL_FUNC>(&dorvik_runs_tops), 1},
    {"dorvik_runs_at", reinterpret_cast<DL_FUNC>(&dorvik_runs_at), 2},
    {"dorvik_runs_sums", reinterpret_cast<DL_FUNC>(&dorvik_runs_sums), 2},
    {"dorvik_curve", reinterpret_cast<DL_FUNC>(&dorvik_curve), 8},
    {"dorvik_report_text", reinterpret_cast<DL_FUNC>(&dorvik_report_text), 3},
    {"dorvik_monitor", reinterpret_cast<DL_FUNC>(&dorvik_monitor), 8},
    {"dorvik_delay", reinterpret_cast<DL_FUNC>(&dorvik_delay), 9},
    {"dorvik_events_to_signal", reinterpret_cast<DL_FUNC>(&dorvik_events_to_signal), 6},
    {"dorvik_check_interrupt", reinterpret_cast<DL_FUNC>(&dorvik_check_interrupt), 0},
    {"dorvik_hold_interrupts", reinterpret_cast<DL_FUNC>(&dorvik_hold_interrupts), 1},
    {"dorvik_socket_no_delay", reinterpret_cast<DL_FUNC>(&dorvik_socket_no_delay), 2},
    {"dorvik_runs_events", reinterpret_cast<DL_FUNC>(&dorvik_runs_events), 3},
    {"dorvik_runs_paths", reinterpret_cast<DL_FUNC>(&dorvik_runs_paths), 1},
    {"dorvik_curve_merge", reinterpret_cast<DL_FUNC>(&dorvik_curve_merge), 6},
    {"dorvik_runs_tails", reinterpret_cast<DL_FUNC>(&dorvik_runs_tails), 3},
    {"dorvik_paths_merge", reinterpret_cast<DL_FUNC>(&dorvik_paths_merge), 3},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_dorvikEngine(DllInfo* dll)
{
    R_registerRoutines(dll, nullptr, callMethods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
