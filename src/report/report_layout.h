// Layout of a fixed-format text report: a banner, result lines and, for the
// search reports, a history table. A report is described entirely by data
// (labels, formats, decimals); one printer renders every report, through a
// sink that decides where the text goes (C stdio for the library's entry
// points, a buffer for the R-level print methods), so every destination gets
// the same bytes from the same code.
#ifndef DORVIK_REPORT_LAYOUT_H
#define DORVIK_REPORT_LAYOUT_H

#include <cstdarg>
#include <cstddef>

namespace dorvik {

// Field width of every label, result and history cell.
constexpr int kReportWidth = 12;

// One result line: "<label right-aligned> = <value> \n".
struct ResultLine {
    const char* label;
    const char* format;  // printf format taking (width, label, value)
};

// One history column: its header label and the format of its cells.
struct HistoryColumn {
    const char* label;
    const char* format;  // printf format taking (width, value)
};

struct ReportLayout {
    const char* banner;
    const ResultLine* results;
    int nResults;
    const char* historyTitle;      // nullptr: the report has no history
    const HistoryColumn* columns;
    int nColumns;
};

// The three reports (report_layouts.cpp).
extern const ReportLayout kGetARLReport;
extern const ReportLayout kHSearchReport;
extern const ReportLayout kKSearchReport;

// Where the text of a report goes. The printer makes only these three kinds
// of output call: one character, a line (the text, then a newline, as puts),
// and a printf format with its arguments.
class ReportSink {
public:
    virtual void putChar(char c) = 0;
    virtual void putLine(const char* text) = 0;
    virtual void printFormatted(const char* format, std::va_list args) = 0;

protected:
    ~ReportSink() = default;
};

// Renders the report into the sink. results[i] is the value of result line
// i; history[c] points to the nRows values of column c, read row by row
// while the rows are rendered.
void printReport(ReportSink& sink, const ReportLayout& layout,
                 const double* results, const double* const* history,
                 int nRows);

// Renders the report on standard output through printf, puts and putchar
// (stdio_sink.cpp); never flushes.
void printReportStdio(const ReportLayout& layout, const double* results,
                      const double* const* history, int nRows);

// Renders the report into out[0 .. capacity) and returns its length in
// bytes, whatever the capacity; with capacity > length the text is
// followed by a terminating zero. out may be nullptr when capacity is 0
// (report_text.cpp).
std::size_t reportText(const ReportLayout& layout, const double* results,
                       const double* const* history, int nRows, char* out,
                       std::size_t capacity);

}  // namespace dorvik

#endif
