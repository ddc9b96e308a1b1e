// The engine's .Call routines: plain C++ functions, registered in init.cpp
// through their guard (guard.h), which R calls instead.
#ifndef DORVIK_ENGINE_ROUTINES_H
#define DORVIK_ENGINE_ROUTINES_H

#include <Rinternals.h>

namespace dorvik {
struct RunSet;
// The run set an external pointer of dorvik_runs_new() holds; an R error
// for anything else, or for a pointer saved and reloaded.
RunSet* runSet(SEXP ptr);
}  // namespace dorvik

SEXP dorvik_runs_new(SEXP p0, SEXP p1, SEXP k, SEXP tau, SEXP nRep, SEXP size,
                     SEXP maxRL, SEXP mix);
SEXP dorvik_runs_schedule(SEXP ptr, SEXP S0, SEXP sizes);
SEXP dorvik_runs_continue(SEXP ptr, SEXP hMax, SEXP nRuns);
SEXP dorvik_runs_records(SEXP ptr, SEXP from);
SEXP dorvik_runs_observations(SEXP ptr);
SEXP dorvik_runs_curve(SEXP ptr, SEXP nRuns, SEXP atomTol, SEXP atomRuns);
SEXP dorvik_runs_tops(SEXP ptr);
SEXP dorvik_runs_paths(SEXP ptr);
SEXP dorvik_runs_at(SEXP ptr, SEXP h);
SEXP dorvik_runs_sums(SEXP ptr, SEXP h);
SEXP dorvik_curve(SEXP level, SEXP time, SEXP run, SEXP nRep, SEXP tau,
                  SEXP atomTol, SEXP atomRuns, SEXP cap);
SEXP dorvik_report_text(SEXP report, SEXP results, SEXP history);
SEXP dorvik_monitor(SEXP x, SEXP p0, SEXP k, SEXP h, SEXP restart,
                    SEXP start, SEXP all, SEXP gap);
SEXP dorvik_delay(SEXP p0, SEXP p1, SEXP k, SEXP h, SEXP tau, SEXP nRep,
                  SEXP size, SEXP maxRL, SEXP mix);
SEXP dorvik_events_to_signal(SEXP x, SEXP p0, SEXP k, SEXP h,
                              SEXP restart, SEXP want);
SEXP dorvik_check_interrupt(void);
SEXP dorvik_hold_interrupts(SEXP hold);
SEXP dorvik_socket_no_delay(SEXP port, SEXP local);
// In C (connection.c: R's connections header is not C++).
extern "C" SEXP dorvik_read_reply(SEXP con);
SEXP dorvik_runs_events(SEXP sets, SEXP offsets, SEXP counts);
SEXP dorvik_curve_merge(SEXP parts, SEXP nRep, SEXP tau, SEXP atomTol,
                        SEXP atomRuns, SEXP cap);
SEXP dorvik_runs_tails(SEXP sets, SEXP offsets, SEXP hEnd);
SEXP dorvik_paths_merge(SEXP parts, SEXP tails, SEXP nRep);

#endif
