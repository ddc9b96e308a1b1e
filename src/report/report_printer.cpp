// Renders a report described by a ReportLayout into a sink. This is the one
// implementation of the report layout: the library's entry points and the R
// print methods both go through it.
#include <cstdarg>

#include "report_layout.h"

namespace dorvik {

namespace {

const char* const kRule = "--------------------------";

void print(ReportSink& sink, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    sink.printFormatted(format, args);
    va_end(args);
}

void printBanner(ReportSink& sink, const char* banner)
{
    sink.putChar('\n');
    sink.putLine(kRule);
    sink.putLine(banner);
    sink.putLine(kRule);
    sink.putChar('\n');
}

void printResultLine(ReportSink& sink, const ResultLine& line, double value)
{
    print(sink, line.format, kReportWidth, line.label, value);
}

// Every label right-aligned; the last one followed by a space and a newline.
void printHeader(ReportSink& sink, const HistoryColumn* columns, int nColumns)
{
    for (int c = 0; c < nColumns; ++c)
        print(sink, c + 1 < nColumns ? "%*s" : "%*s \n", kReportWidth,
              columns[c].label);
}

// Cells side by side without separator, then a newline (no trailing space).
void printRow(ReportSink& sink, const HistoryColumn* columns, int nColumns,
              const double* const* history, int row)
{
    for (int c = 0; c < nColumns; ++c)
        print(sink, columns[c].format, kReportWidth, history[c][row]);
    sink.putChar('\n');
}

}  // namespace

void printReport(ReportSink& sink, const ReportLayout& layout,
                 const double* results, const double* const* history,
                 int nRows)
{
    printBanner(sink, layout.banner);
    sink.putLine("Results:");
    sink.putChar('\n');
    for (int i = 0; i < layout.nResults; ++i)
        printResultLine(sink, layout.results[i], results[i]);

    if (layout.historyTitle != nullptr) {
        sink.putChar('\n');
        sink.putLine(layout.historyTitle);
        sink.putChar('\n');
        printHeader(sink, layout.columns, layout.nColumns);
        for (int row = 0; row < nRows; ++row)
            printRow(sink, layout.columns, layout.nColumns, history, row);
    }
    sink.putChar('\n');
}

}  // namespace dorvik
