// The engine's .Call routine for the R print methods: a report rendered by
// the library's own layout code (report/), returned as one R string for R to
// write through its console, so that sinks, capture.output(), knitr and GUI
// consoles get exactly the bytes the native printer writes.
#define R_NO_REMAP
#include <climits>
#include <cstring>
#include <R.h>
#include <Rinternals.h>

#include "../report/report_layout.h"
#include "routines.h"

namespace {

const dorvik::ReportLayout* layoutNamed(SEXP report)
{
    if (TYPEOF(report) == STRSXP && XLENGTH(report) == 1 &&
        STRING_ELT(report, 0) != NA_STRING) {
        const char* name = CHAR(STRING_ELT(report, 0));
        if (std::strcmp(name, "getARL") == 0) return &dorvik::kGetARLReport;
        if (std::strcmp(name, "hSearch") == 0) return &dorvik::kHSearchReport;
        if (std::strcmp(name, "kSearch") == 0) return &dorvik::kKSearchReport;
    }
    Rf_error("'report' must be \"getARL\", \"hSearch\" or \"kSearch\"");
}

}  // namespace

// report: the report's name; results: its result values in printed order;
// history: a list of its history columns (double vectors of one length), in
// printed order, or list() for the getARL report.
SEXP dorvik_report_text(SEXP report, SEXP results, SEXP history)
{
    const dorvik::ReportLayout& layout = *layoutNamed(report);
    if (TYPEOF(results) != REALSXP || XLENGTH(results) != layout.nResults)
        Rf_error("'results' must be a double vector of length %d",
                 layout.nResults);
    const int nColumns = layout.historyTitle != nullptr ? layout.nColumns : 0;
    if (TYPEOF(history) != VECSXP || XLENGTH(history) != nColumns)
        Rf_error("'history' must be a list of %d columns", nColumns);
    const double** columns = reinterpret_cast<const double**>(
        R_alloc(nColumns > 0 ? nColumns : 1, sizeof(double*)));
    R_xlen_t nRows = 0;
    for (int c = 0; c < nColumns; ++c) {
        SEXP column = VECTOR_ELT(history, c);
        if (TYPEOF(column) != REALSXP ||
            (c > 0 && XLENGTH(column) != nRows) || XLENGTH(column) > INT_MAX)
            Rf_error("'history' must hold double vectors of one length");
        nRows = XLENGTH(column);
        columns[c] = REAL(column);
    }

    const int rows = static_cast<int>(nRows);
    const std::size_t length =
        dorvik::reportText(layout, REAL(results), columns, rows, nullptr, 0);
    if (length > INT_MAX) Rf_error("the report is too long");
    char* text = R_alloc(length + 1, 1);
    dorvik::reportText(layout, REAL(results), columns, rows, text, length + 1);
    return Rf_ScalarString(
        Rf_mkCharLenCE(text, static_cast<int>(length), CE_NATIVE));
}
