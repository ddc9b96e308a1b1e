// C++ exceptions kept from crossing R's C frames. Code that R calls (a
// .Call routine, the body of R_UnwindProtect) runs its C++ inside catching(),
// which keeps an exception's message in a plain buffer; once every C++ frame
// that held the exception is gone, raise() turns it into an R error. R's
// errors and interrupts still jump through catching() (it holds nothing a
// jump could skip).
#ifndef DORVIK_CORE_CAUGHT_H
#define DORVIK_CORE_CAUGHT_H

#include <exception>
#include <new>

namespace dorvik {

struct Caught {
    bool any = false;
    char message[256] = {};

    // Keeps what (a copy, cut to the buffer).
    void keep(const char* what) noexcept;
    // Raises the R error "<context>: <message>", the context made from
    // format and what follows as by printf (the message alone for a null
    // format), if an exception was caught; else returns.
    void raise(const char* format = nullptr, ...) const;
};

// Runs body(); an exception it throws ends it there and is kept in *out.
template <class Body>
void catching(Caught* out, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::bad_alloc&) {
        out->keep("out of memory");
    } catch (const std::exception& e) {
        out->keep(e.what());
    } catch (...) {
        out->keep("an unknown C++ exception");
    }
}

}  // namespace dorvik

#endif
