// Renders a report described by a ReportLayout on standard output through the
// C stdio functions printf, puts and putchar. Output is never flushed here:
// the stream is shared with the host and flushed by it.
#include <cstdio>

#include "report_layout.h"

namespace dorvik {

namespace {

const char* const kRule = "--------------------------";

void printBanner(const char* banner)
{
    std::putchar('\n');
    std::puts(kRule);
    std::puts(banner);
    std::puts(kRule);
    std::putchar('\n');
}

void printResultLine(const ResultLine& line, double value)
{
    std::printf(line.format, kReportWidth, line.label, value);
}

// Every label right-aligned; the last one followed by a space and a newline.
void printHeader(const HistoryColumn* columns, int nColumns)
{
    for (int c = 0; c < nColumns; ++c)
        std::printf(c + 1 < nColumns ? "%*s" : "%*s \n", kReportWidth,
                    columns[c].label);
}

// Cells side by side without separator, then a newline (no trailing space).
void printRow(const HistoryColumn* columns, int nColumns,
              const double* const* history, int row)
{
    for (int c = 0; c < nColumns; ++c)
        std::printf(columns[c].format, kReportWidth, history[c][row]);
    std::putchar('\n');
}

}  // namespace

void printReport(const ReportLayout& layout, const double* results,
                 const double* const* history, int nRows)
{
    printBanner(layout.banner);
    std::puts("Results:");
    std::putchar('\n');
    for (int i = 0; i < layout.nResults; ++i)
        printResultLine(layout.results[i], results[i]);

    if (layout.historyTitle != nullptr) {
        std::putchar('\n');
        std::puts(layout.historyTitle);
        std::putchar('\n');
        printHeader(layout.columns, layout.nColumns);
        for (int row = 0; row < nRows; ++row)
            printRow(layout.columns, layout.nColumns, history, row);
    }
    std::putchar('\n');
}

}  // namespace dorvik
