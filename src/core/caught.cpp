// C++ exceptions turned into R errors (see caught.h).
#define R_NO_REMAP
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <R.h>
#include <Rinternals.h>

#include "caught.h"

void dorvik::Caught::keep(const char* what) noexcept
{
    any = true;
    // For text of 255 characters or more strncpy writes no terminator, so the last byte is set
    // separately.
    std::strncpy(message, what ? what : "", sizeof message - 1);
    message[sizeof message - 1] = '\0';
}

void dorvik::Caught::raise(const char* format, ...) const
{
    if (!any) return;
    // Passing the message through %s keeps its percent signs from being read as conversions.
    if (!format) Rf_error("%s", message);
    char context[128];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(context, sizeof context, format, args);
    // Comes before Rf_error, which jumps away and never returns.
    va_end(args);
    Rf_error("%s: %s", context, message);
}
