// Holding SIGINT back at the operating system (see signals.cpp).
#ifndef DORVIK_SYSTEM_SIGNALS_H
#define DORVIK_SYSTEM_SIGNALS_H

namespace dorvik {

// hold true: blocks SIGINT; false: unblocks it. *wasHeld: whether it was
// blocked before, so that a caller can restore what it found. False where
// the signal mask could not be changed. Without POSIX signals (Windows) it
// does nothing and says the signal was not held.
bool holdInterrupts(bool hold, bool* wasHeld);

}  // namespace dorvik

#endif
