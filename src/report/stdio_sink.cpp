// The library's report destination: the process's standard output through
// C stdio (putchar, puts, printf). Output is never flushed here: the stream
// is shared with the host and flushed by it. Only the dorvik library links
// this file.
#include <cstdarg>
#include <cstdio>

#include "report_layout.h"

namespace dorvik {

namespace {

class StdioSink final : public ReportSink {
public:
    void putChar(char c) override { std::putchar(c); }
    void putLine(const char* text) override { std::puts(text); }
    void printFormatted(const char* format, std::va_list args) override
    {
        std::vprintf(format, args);
    }
};

}  // namespace

void printReportStdio(const ReportLayout& layout, const double* results,
                      const double* const* history, int nRows)
{
    StdioSink sink;
    printReport(sink, layout, results, history, nRows);
}

}  // namespace dorvik
