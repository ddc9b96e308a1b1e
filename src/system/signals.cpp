// Holding SIGINT back at the operating system while a cluster message is
// read or written. R's own socket waits take interrupts even when R has
// them suspended, so a Ctrl-C arriving while a reply comes in pieces would
// leave the rest of the reply in the connection, to be taken for the next
// message. A held signal is delivered when it is released, and R raises it
// at its next check point.
#include "signals.h"

#ifndef _WIN32
#include <signal.h>
#endif

bool dorvik::holdInterrupts(bool hold, bool* wasHeld)
{
    *wasHeld = false;
#ifndef _WIN32
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    if (sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, &old) != 0) return false;
    *wasHeld = sigismember(&old, SIGINT) == 1;
#else
    (void)hold;
#endif
    return true;
}
