// The case-mix argument of the engine's routines, read once.
#ifndef DORVIK_GLUE_MIX_ARGUMENT_H
#define DORVIK_GLUE_MIX_ARGUMENT_H

#include <Rinternals.h>

#include "../core/mix_table.h"

namespace dorvik {

// mix: NULL (no mix: M = 0), or list(P0, P1, aliasProb, alias) for d
// categories: P0 and P1 d x M doubles (profile j in column j, in control
// and after the change), aliasProb (M doubles) and alias (M integers,
// 0-based) Walker's table of the profiles' weights, both NULL for equal
// weights. Raises an R error for anything else; the result borrows mix's
// vectors.
MixInput mixArgument(SEXP mix, R_xlen_t d);

}  // namespace dorvik

#endif
