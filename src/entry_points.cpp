// Compile-time checks of what the entry points assume about R's vectors:
// R passes integer vectors as 32-bit ints and double vectors as IEEE doubles.
#include <climits>
#include <limits>

#include "entry_points.h"

static_assert(sizeof(int) * CHAR_BIT == 32, "R integers are 32-bit");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "R doubles are 64-bit IEEE");
