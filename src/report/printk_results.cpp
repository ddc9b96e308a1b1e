// printkResults: the report of the kSearch procedure, its final values and
// the (k, h, arl0, arl1) search history, printed in the order given.
// The caller passes arl1 before arl0; the report prints arl0 first.
#include <iterator>

#include "../entry_points.h"
#include "report_formats.h"
#include "report_layout.h"

namespace {

const dorvik::ResultLine kResults[] = {
    {"k", dorvik::kResult4},
    {"h", dorvik::kResult3},
    {"arl0", dorvik::kResult2},
    {"arl1", dorvik::kResult2},
};

const dorvik::HistoryColumn kColumns[] = {
    {"k", dorvik::kCell4},
    {"h", dorvik::kCell3},
    {"arl0", dorvik::kCell2},
    {"arl1", dorvik::kCell2},
};

const dorvik::ReportLayout kLayout = {
    "     kSearch Procedure", kResults, static_cast<int>(std::size(kResults)),
    "Search History (sorted by 'k'):", kColumns,
    static_cast<int>(std::size(kColumns)),
};

}  // namespace

extern "C" void printkResults(double* kHistory, double* hHistory,
                              double* arl0History, double* arl1History,
                              double* k, double* h, double* arl1, double* arl0,
                              int* nHistory)
{
    const double results[] = {*k, *h, *arl0, *arl1};
    const int nRows = *nHistory;
    const double* const history[] = {kHistory, hHistory, arl0History,
                                     arl1History};
    dorvik::printReport(kLayout, results, history, nRows);
}
