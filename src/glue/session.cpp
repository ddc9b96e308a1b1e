// The engine's .Call routines for a session's cluster plumbing: a check
// point for interrupts, and the system's signal mask and socket options
// (system/).
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "../system/signals.h"
#include "../system/sockets.h"
#include "routines.h"

// A check point for the session: a pending interrupt, or a time limit that
// expired while R waited in C code that does not look at it (a socket wait),
// is raised here, where no reply is half read.
SEXP dorvik_check_interrupt(void)
{
    R_CheckUserInterrupt();
    return R_NilValue;
}

// hold TRUE: blocks SIGINT; FALSE: unblocks it. Returns whether it was
// blocked before, so that a caller can restore what it found.
SEXP dorvik_hold_interrupts(SEXP hold)
{
    bool wasHeld = false;
    if (!dorvik::holdInterrupts(Rf_asLogical(hold) == TRUE, &wasHeld))
        Rf_error("could not change the signal mask");
    return Rf_ScalarLogical(wasHeld);
}

// port: the session's port; local: TRUE in the session (its own port),
// FALSE on a worker (the peer's). Returns the number of sockets set (0 on
// Windows).
SEXP dorvik_socket_no_delay(SEXP port, SEXP local)
{
    const int p = Rf_asInteger(port);
    if (p == NA_INTEGER || p < 1 || p > 65535) Rf_error("'port' must be a TCP port");
    return Rf_ScalarInteger(dorvik::socketsNoDelay(p, Rf_asLogical(local) == TRUE));
}
