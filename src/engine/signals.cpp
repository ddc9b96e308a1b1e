// Holding SIGINT back at the operating system while a cluster message is
// read or written. R's own socket waits take interrupts even when R has
// them suspended, so a Ctrl-C arriving while a reply comes in pieces would
// leave the rest of the reply in the connection, to be taken for the next
// message. A held signal is delivered when it is released, and R raises it
// at its next check point.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include "routines.h"

#ifndef _WIN32
#include <signal.h>
#endif

// hold TRUE: blocks SIGINT; FALSE: unblocks it. Returns whether it was
// blocked before, so that a caller can restore what it found.
extern "C" SEXP dorvik_hold_interrupts(SEXP hold)
{
#ifndef _WIN32
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    const bool block = Rf_asLogical(hold) == TRUE;
    if (sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, &old) != 0) {
        Rf_error("could not change the signal mask");
    }
    return Rf_ScalarLogical(sigismember(&old, SIGINT) == 1);
#else
    (void)hold;
    return Rf_ScalarLogical(FALSE);
#endif
}
