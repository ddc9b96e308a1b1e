// A report rendered into a caller's buffer, for the R print methods. The
// formats go through vsnprintf, the buffer-writing twin of the printf behind
// the library's own printers, so numbers (rounding, signs, inf and nan) come
// out as the same bytes. Nothing here allocates: the caller sizes the buffer
// with a first call of capacity 0.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "report_layout.h"

namespace dorvik {

namespace {

class BufferSink final : public ReportSink {
public:
    BufferSink(char* out, std::size_t capacity)
        : out_(out), capacity_(capacity), length_(0)
    {
    }

    void putChar(char c) override { append(&c, 1); }
    void putLine(const char* text) override
    {
        append(text, std::strlen(text));
        putChar('\n');
    }
    void printFormatted(const char* format, std::va_list args) override
    {
        // Writes (and zero-terminates) what fits; counts the whole text.
        char* at = length_ < capacity_ ? out_ + length_ : nullptr;
        const std::size_t room = length_ < capacity_ ? capacity_ - length_ : 0;
        const int n = std::vsnprintf(at, room, format, args);
        if (n > 0) length_ += static_cast<std::size_t>(n);
    }

    std::size_t length() const { return length_; }

private:
    void append(const char* text, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i, ++length_)
            if (length_ < capacity_) out_[length_] = text[i];
        if (length_ < capacity_) out_[length_] = '\0';
    }

    char* out_;
    std::size_t capacity_;
    std::size_t length_;
};

}  // namespace

std::size_t reportText(const ReportLayout& layout, const double* results,
                       const double* const* history, int nRows, char* out,
                       std::size_t capacity)
{
    BufferSink sink(out, capacity);
    printReport(sink, layout, results, history, nRows);
    return sink.length();
}

}  // namespace dorvik
