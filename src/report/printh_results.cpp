// printhResults: the report of the hSearch procedure, its final values and
// the (h, arl0) search history.
#include <iterator>

#include "../entry_points.h"
#include "report_formats.h"
#include "report_layout.h"

namespace {

const dorvik::ResultLine kResults[] = {
    {"h", dorvik::kResult4},
    {"arl0", dorvik::kResult3},
    {"Lh", dorvik::kResult2},
    {"Uh", dorvik::kResult2},
};

const dorvik::HistoryColumn kColumns[] = {
    {"h", dorvik::kCell5},
    {"arl0", dorvik::kCell2},
};

const dorvik::ReportLayout kLayout = {
    "     hSearch Procedure", kResults, static_cast<int>(std::size(kResults)),
    "Search History:", kColumns,
    static_cast<int>(std::size(kColumns)),
};

}  // namespace

extern "C" void printhResults(double* arl0, double* h, double* hHistory,
                              double* arl0History, int* nHistory, double* Lh,
                              double* Uh)
{
    const double results[] = {*h, *arl0, *Lh, *Uh};
    const int nRows = *nHistory;
    const double* const history[] = {hHistory, arl0History};
    dorvik::printReport(kLayout, results, history, nRows);
}
