// Layout of a fixed-format text report: a banner, result lines and, for the
// search reports, a history table. A report is described entirely by data
// (labels, formats, decimals); one printer renders every report.
#ifndef DORVIK_REPORT_LAYOUT_H
#define DORVIK_REPORT_LAYOUT_H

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

// Prints the report to standard output. results[i] is the value of result
// line i, read before anything is printed by the caller; history[c] points to
// the nRows values of column c, read row by row while the rows are printed.
void printReport(const ReportLayout& layout, const double* results,
                 const double* const* history, int nRows);

}  // namespace dorvik

#endif
